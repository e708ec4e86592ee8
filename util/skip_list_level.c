/*
 * The process-wide level generator of the skip lists: one generator seeded
 * with 0xC01055A1 (which the generator limits to 2147483646), set up on the
 * first draw and kept for the life of the process.
 */
#include <pthread.h>

#include "random_state.h"
#include "skip_list_level.h"

#define SL_LEVEL_SEED 0xC01055A1ul

static zilRandomState level_generator;
static pthread_once_t level_generator_once = PTHREAD_ONCE_INIT;

static void create_level_generator(void)
{
	zil_random_init(&level_generator, SL_LEVEL_SEED);
}

int zil_sl_draw_level(void)
{
	int level = 1;

	pthread_once(&level_generator_once, create_level_generator);
	while ((zilRandom(&level_generator) & 1) && level < ZIL_SL_MAX_LEVEL)
		level++;
	return level;
}

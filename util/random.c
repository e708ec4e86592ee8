/*
 * Random number generator: the minimal standard multiplicative congruential
 * generator (multiplier 48271, modulus 2^31 - 1), stepped with Schrage's
 * factorisation so that no product leaves 64 bits.
 */
#include <stddef.h>

#include "random_state.h"
#include "zil_core.h"

/* Produces a repeatable sequence of integers from 1 to 2147483646, or the same draws scaled to
   fractions. zil_random_init fills a state that each zilRandom call then advances in place, so
   threads sharing one state need outside locking. */
_Static_assert(sizeof(zilRandomState) == 56, "generator state is seven words");
_Static_assert(offsetof(zilRandomState, magic) == 0, "magic comes first");
_Static_assert(offsetof(zilRandomState, a) == 8, "a");
_Static_assert(offsetof(zilRandomState, m) == 16, "m");
_Static_assert(offsetof(zilRandomState, q) == 24, "q");
_Static_assert(offsetof(zilRandomState, r) == 32, "r");
_Static_assert(offsetof(zilRandomState, check) == 40, "check");
_Static_assert(offsetof(zilRandomState, current) == 48, "current");

#define RANDOM_MULTIPLIER 48271u
#define RANDOM_MODULUS 2147483647u
#define RANDOM_LARGEST_SEED 2147483646u
#define RANDOM_CHECK 399268537u

void zil_random_init(zilRandomState *state, unsigned long seed)
{
	state->magic = ZIL_RANDOM_MAGIC;
	state->a = RANDOM_MULTIPLIER;
	state->m = RANDOM_MODULUS;
	state->q = RANDOM_MODULUS / RANDOM_MULTIPLIER;
	state->r = RANDOM_MODULUS % RANDOM_MULTIPLIER;
	state->check = RANDOM_CHECK;
	/* Seed 0 is replaced because a state of 0 would step to m and then yield m on every draw. */
	if (seed == 0)
		state->current = 1;
	else if (seed > RANDOM_LARGEST_SEED)
		state->current = RANDOM_LARGEST_SEED;
	else
		state->current = seed;
}

void *zilRandomCreate(unsigned long seed)
{
	zilRandomState *state = zilMalloc(sizeof(*state));

	if (state)
		zil_random_init(state, seed);
	return state;
}

int zilRandomDestroy(void *state)
{
	zilFree(state);
	return 0;
}

unsigned long zilRandom(void *state)
{
	zilRandomState *s = state;
	uint64_t hi = s->current / s->q;
	uint64_t lo = s->current % s->q;
	uint64_t t1 = lo * s->a;
	uint64_t t2 = hi * s->r;

	s->current = t1 - t2;
	/* The unsigned subtraction may wrap, and adding m wraps it back into range: from current
	   44488, hi is 1 and lo is 0, so 0 - 3399 + 2147483647 gives 2147480248. */
	if (t2 >= t1)
		s->current += s->m;
	return (unsigned long)s->current;
}

double zilRandomDouble(void *state)
{
	zilRandomState *s = state;
	uint64_t value = zilRandom(state);

	/* A draw is at least 1 and below m, so the result lies strictly between 0 and 1. */
	return (double)value / (double)s->m;
}

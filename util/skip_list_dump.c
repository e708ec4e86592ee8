/*
 * Diagnostic dump of a skip list: its level and count, then every entry of
 * level 0 from the head on with all its forward links.
 */
#include <stdio.h>

#include "zil_utils.h"

static void dump_bad_magic(uint64_t magic, uint64_t expected)
{
	printf("Bad magic: 0x%08lx (expected 0x%08lx)\n", (unsigned long)magic,
	       (unsigned long)expected);
}

static void dump_entry(const zilSLEntry *e)
{
	if (e->magic != ZIL_SL_ENTRY_MAGIC)
		dump_bad_magic(e->magic, ZIL_SL_ENTRY_MAGIC);
	printf("\nEntry %p <0x%08lx, %p> has %2d levels\n", (const void *)e, (unsigned long)e->key,
	       e->value, e->levels);
	for (int i = 0; i < e->levels; i++) {
		const zilSLEntry *f = e->forward[i];

		if (f)
			printf("   %2d: %p <0x%08lx, %p>\n", i, (const void *)f,
			       (unsigned long)f->key, f->value);
		else
			printf("   %2d: %p\n", i, (void *)NULL);
	}
}

void zilSLDump(void *list)
{
	const zilSkipList *l = list;

	if (l->magic != ZIL_SL_MAGIC) {
		dump_bad_magic(l->magic, ZIL_SL_MAGIC);
		return;
	}
	printf("Level = %d, count = %d\n", l->level, l->count);
	for (const zilSLEntry *e = l->head; e; e = e->forward[0])
		dump_entry(e);
}

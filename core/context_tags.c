/* Context tags: per device, a caller's pointer for each context handle. */
#include <errno.h>
#include <stddef.h>

#include "zil.h"

/* Keeps the tags in the device entry's own hash table, so descriptors that share an entry share
   their tags. */
int zilAddContextTag(int fd, uint32_t context, void *tag)
{
	zilDeviceEntryPtr entry = zilGetEntry(fd);
	if (!entry)
		return -ENOMEM;

	/* The handle may have a tag already: deleting it and inserting once more makes a second add
	   replace the first. */
	if (zilHashInsert(entry->tag_table, context, tag)) {
		zilHashDelete(entry->tag_table, context);
		if (zilHashInsert(entry->tag_table, context, tag))
			return -ENOMEM;
	}
	return 0;
}

int zilDelContextTag(int fd, uint32_t context)
{
	zilDeviceEntryPtr entry = zilGetEntry(fd);
	if (!entry)
		return -1;

	return zilHashDelete(entry->tag_table, context);
}

void *zilGetContextTag(int fd, uint32_t context)
{
	zilDeviceEntryPtr entry = zilGetEntry(fd);
	void *tag;

	/* A tag stored as null looks the same as none. */
	if (!entry || zilHashLookup(entry->tag_table, context, &tag) != 0)
		return NULL;
	return tag;
}

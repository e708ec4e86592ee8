/* The process-wide device entry table and closing descriptors. */
#include <sys/stat.h>

#include "orvane/libc.h"
#include "zil.h"

/* Device number of fd -> zilDeviceEntry. Created on first use, kept. */
static void *entry_table;

/* The key of fd in the table: its device number, 0 when fstat fails. */
static unsigned long entry_key(int fd)
{
	struct stat st;

	if (orvane_libc_fstat(fd, &st) != 0)
		return 0;
	return (unsigned long)st.st_rdev;
}

void *zilGetHashTable(void)
{
	return entry_table;
}

zilDeviceEntryPtr zilGetEntry(int fd)
{
	if (!entry_table) {
		entry_table = zilHashCreate();
		if (!entry_table)
			return NULL;
	}

	unsigned long key = entry_key(fd);
	void *value;
	if (zilHashLookup(entry_table, key, &value) == 0)
		return value;

	zilDeviceEntryPtr entry = zilMalloc(sizeof(*entry));
	if (!entry)
		return NULL;
	entry->fd = fd;
	entry->callback = NULL;
	entry->tag_table = zilHashCreate();
	if (!entry->tag_table || zilHashInsert(entry_table, key, entry) != 0) {
		zilHashDestroy(entry->tag_table);
		zilFree(entry);
		return NULL;
	}
	return entry;
}

int zilClose(int fd)
{
	unsigned long key = entry_key(fd);
	zilDeviceEntryPtr entry = zilGetEntry(fd);

	if (entry) {
		zilHashDestroy(entry->tag_table);
		entry->fd = 0;
		entry->callback = NULL;
		entry->tag_table = NULL;
		zilHashDelete(entry_table, key);
		zilFree(entry);
	}
	return orvane_libc_close(fd);
}

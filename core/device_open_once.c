/* The open-once table: one descriptor per bus id and node type, counted. */
#define _POSIX_C_SOURCE 200809L
#include <stdlib.h>
#include <string.h>

#include "zil.h"

/* Shares descriptors: an open with a bus id and type already in the table raises the count and
   returns the same descriptor, and zilCloseOnce closes it when the count falls to zero. The
   records in use fill the array from the front, below record_count. */
#define OPEN_ONCE_MAX 16

struct open_once {
	char *busid; /* own copy */
	int fd;
	int refcount;
	int type;
};

static struct open_once records[OPEN_ONCE_MAX];
static int record_count;

int zilOpenOnceWithType(const char *busid, int *newlyopened, int type)
{
	if (busid) {
		for (int i = 0; i < record_count; i++) {
			if (strcmp(busid, records[i].busid) == 0 && type == records[i].type) {
				records[i].refcount++;
				if (newlyopened)
					*newlyopened = 0;
				return records[i].fd;
			}
		}
	}

	int fd = zilOpenWithType(NULL, busid, type);
	if (fd < 0 || record_count == OPEN_ONCE_MAX)
		return fd;

	/* Not null here: without a name or a bus id zilOpenWithType returns -1, which has left above. */
	char *copy = strdup(busid);
	if (!copy)
		return fd;

	records[record_count] = (struct open_once){copy, fd, 1, type};
	record_count++;
	if (newlyopened)
		*newlyopened = 1;
	return fd;
}

int zilOpenOnce(void *unused, const char *busid, int *newlyopened)
{
	(void)unused;
	return zilOpenOnceWithType(busid, newlyopened, ZIL_NODE_PRIMARY);
}

void zilCloseOnce(int fd)
{
	for (int i = 0; i < record_count; i++) {
		if (records[i].fd != fd)
			continue;
		if (--records[i].refcount > 0)
			continue;

		zilClose(fd);
		free(records[i].busid);
		record_count--;
		/* The last record fills the gap: closing record 0 of 3 moves record 2 to slot 0. */
		if (i < record_count)
			records[i] = records[record_count];
		records[record_count] = (struct open_once){0};
		return;
	}
}

/* Legacy device statistics and their labels. */
#include <string.h>

#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Reads the device's counters and gives each one the names, print formats and unit scaling that a
   display needs. zilGetStats fetches the raw values, and label fills in the rest of each entry
   from a table indexed by counter type. The kind in the table row decides how the number is to be
   scaled and whether it is a plain value. */
enum stat_kind { STAT_VALUE, STAT_COUNT, STAT_BYTE };

struct stat_label {
	const char *long_name;
	const char *rate_name;
	enum stat_kind kind;
};

/* By counter type; types above the table are labelled as type 8. */
static const struct stat_label labels[] = {
        {"Lock", "Lock", STAT_VALUE},         {"Opens", "O", STAT_COUNT},
        {"Closes", "Lock", STAT_COUNT},       {"Ioctls", "Ioc/s", STAT_COUNT},
        {"Locks", "Lck/s", STAT_COUNT},       {"Unlocks", "Unl/s", STAT_COUNT},
        {"Value", "Value", STAT_VALUE},       {"Bytes", "B/s", STAT_BYTE},
        {"Count", "Cnt/s", STAT_COUNT},       {"IRQs", "IRQ/s", STAT_COUNT},
        {"Primary Bytes", "PB/s", STAT_BYTE}, {"Secondary Bytes", "SB/s", STAT_BYTE},
        {"DMA", "DMA/s", STAT_COUNT},         {"Special DMA", "dma/s", STAT_COUNT},
        {"Miss", "Ms/s", STAT_COUNT},
};

#define LABELS (sizeof(labels) / sizeof(labels[0]))
#define FALLBACK_TYPE 8

/* Sets every field of the entry except value, which the caller fills. The strings are static, so
   entries must not free them. */
static void label(zilStatsEntry *entry, uint32_t type)
{
	/* The range check keeps an unknown type inside the table: it has 15 rows, so type 14 is "Miss"
	   and type 15 or above becomes "Count". */
	const struct stat_label *l = &labels[type < LABELS ? type : FALLBACK_TYPE];

	entry->long_format = "%-20.20s";
	entry->long_name = l->long_name;
	entry->rate_name = l->rate_name;
	/* Marks the counters of opens and closes. */
	entry->verbose = type == 1 || type == 2;
	switch (l->kind) {
	case STAT_VALUE:
		entry->rate_format = "%8.8s";
		entry->isvalue = 1;
		/* A plain value has no unit prefixes, hence the null names and the zero multiplier. */
		entry->mult_names = NULL;
		entry->mult = 0;
		break;
	case STAT_COUNT:
		entry->rate_format = "%5.5s";
		entry->isvalue = 0;
		entry->mult_names = "kgm";
		/* Counts scale by 1000 with lower-case prefixes, bytes by 1024 with upper-case ones. */
		entry->mult = 1000;
		break;
	case STAT_BYTE:
		entry->rate_format = "%5.5s";
		entry->isvalue = 0;
		entry->mult_names = "KGM";
		entry->mult = 1024;
		break;
	}
}

int zilGetStats(int fd, zilStatsPtr stats)
{
	struct zil_stats s = {0};
	int ret = zil_request(fd, ZIL_IOCTL_GET_STATS, &s);

	if (ret)
		return ret;
	/* Cleared only after the request succeeded, so a failed request leaves the caller's record
	   untouched. */
	memset(stats, 0, sizeof(*stats));
	/* The count comes from the device and bounds the loop below, so it is checked first. A count
	   that is too large gives -1 with stats already zeroed. */
	if (s.count > ZIL_STATS_ENTRIES)
		return -1;
	stats->count = s.count;
	for (uint64_t i = 0; i < s.count; i++) {
		stats->data[i].value = s.data[i].value;
		label(&stats->data[i], s.data[i].type);
	}
	return 0;
}

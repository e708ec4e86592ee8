/* The layouts of zil_legacy.h: every record's size and field offsets. */
#ifndef ZIL_TEST_ZIL_LEGACY_LAYOUT_H
#define ZIL_TEST_ZIL_LEGACY_LAYOUT_H

#include "core/layout_check.h"
#include "zil_legacy.h"

/* The checks pin the legacy buffer, DMA and statistics records in bytes for 8-byte pointers, where
   a 4-byte count before a pointer leaves a gap, as between request_size at 32 and request_list at
   40. */
ZIL_CHECK_SIZE(zilDMAReq, 64);
ZIL_CHECK_OFFSET(zilDMAReq, context, 0);
ZIL_CHECK_OFFSET(zilDMAReq, send_count, 4);
ZIL_CHECK_OFFSET(zilDMAReq, send_list, 8);
ZIL_CHECK_OFFSET(zilDMAReq, send_sizes, 16);
ZIL_CHECK_OFFSET(zilDMAReq, flags, 24);
ZIL_CHECK_OFFSET(zilDMAReq, request_count, 28);
ZIL_CHECK_OFFSET(zilDMAReq, request_size, 32);
ZIL_CHECK_OFFSET(zilDMAReq, request_list, 40);
ZIL_CHECK_OFFSET(zilDMAReq, request_sizes, 48);
/* The count ends at 60, and padding rounds the record up to 64 for its pointers. */
ZIL_CHECK_OFFSET(zilDMAReq, granted_count, 56);
ZIL_CHECK_SIZE(zilBufDesc, 16);
ZIL_CHECK_OFFSET(zilBufDesc, count, 0);
ZIL_CHECK_OFFSET(zilBufDesc, size, 4);
ZIL_CHECK_OFFSET(zilBufDesc, low_mark, 8);
ZIL_CHECK_OFFSET(zilBufDesc, high_mark, 12);
ZIL_CHECK_SIZE(zilBufInfo, 16);
ZIL_CHECK_OFFSET(zilBufInfo, count, 0);
ZIL_CHECK_OFFSET(zilBufInfo, list, 8);
ZIL_CHECK_SIZE(zilBuf, 24);
ZIL_CHECK_OFFSET(zilBuf, idx, 0);
ZIL_CHECK_OFFSET(zilBuf, total, 4);
ZIL_CHECK_OFFSET(zilBuf, used, 8);
ZIL_CHECK_OFFSET(zilBuf, address, 16);
ZIL_CHECK_SIZE(zilBufMap, 16);
ZIL_CHECK_OFFSET(zilBufMap, count, 0);
ZIL_CHECK_OFFSET(zilBufMap, list, 8);
ZIL_CHECK_SIZE(zilStatsEntry, 64);
ZIL_CHECK_OFFSET(zilStatsEntry, value, 0);
ZIL_CHECK_OFFSET(zilStatsEntry, long_format, 8);
ZIL_CHECK_OFFSET(zilStatsEntry, long_name, 16);
ZIL_CHECK_OFFSET(zilStatsEntry, rate_format, 24);
ZIL_CHECK_OFFSET(zilStatsEntry, rate_name, 32);
ZIL_CHECK_OFFSET(zilStatsEntry, isvalue, 40);
ZIL_CHECK_OFFSET(zilStatsEntry, mult_names, 48);
ZIL_CHECK_OFFSET(zilStatsEntry, mult, 56);
/* Shares the last eight bytes with mult, so the entry needs no padding at its end. */
ZIL_CHECK_OFFSET(zilStatsEntry, verbose, 60);
/* The entries start at 8 and take 64 bytes each: 8 + 15 * 64 = 968, so this size also fixes the
   array's length at 15. */
ZIL_CHECK_SIZE(zilStats, 968);
ZIL_CHECK_OFFSET(zilStats, count, 0);
ZIL_CHECK_OFFSET(zilStats, data, 8);

#endif

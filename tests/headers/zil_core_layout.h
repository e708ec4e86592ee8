/* The layouts of zil_core.h: every record's size and field offsets. */
#ifndef ZIL_TEST_ZIL_CORE_LAYOUT_H
#define ZIL_TEST_ZIL_CORE_LAYOUT_H

#include "core/layout_check.h"
#include "zil_core.h"

/* The checks pin sizes and offsets in bytes, as they are with 8-byte pointers, so a changed field
   order or type in the header is noticed. */
ZIL_CHECK_SIZE(zilVersion, 56);
ZIL_CHECK_OFFSET(zilVersion, version_major, 0);
ZIL_CHECK_OFFSET(zilVersion, version_minor, 4);
ZIL_CHECK_OFFSET(zilVersion, version_patchlevel, 8);
ZIL_CHECK_OFFSET(zilVersion, name_len, 12);
ZIL_CHECK_OFFSET(zilVersion, name, 16);
ZIL_CHECK_OFFSET(zilVersion, date_len, 24);
/* The pointer starts at a multiple of 8, which leaves a gap after date_len. */
ZIL_CHECK_OFFSET(zilVersion, date, 32);
ZIL_CHECK_OFFSET(zilVersion, desc_len, 40);
ZIL_CHECK_OFFSET(zilVersion, desc, 48);
ZIL_CHECK_SIZE(zilSetVersion, 16);
ZIL_CHECK_OFFSET(zilSetVersion, di_major, 0);
ZIL_CHECK_OFFSET(zilSetVersion, di_minor, 4);
ZIL_CHECK_OFFSET(zilSetVersion, dd_major, 8);
ZIL_CHECK_OFFSET(zilSetVersion, dd_minor, 12);

#endif

/* The headers of the containers and format names compile on their own as
 * C11. */
#include "zil_utils.h"

#include "zil_formats.h"

int zil_util_header_check_c11(void);

int zil_util_header_check_c11(void)
{
	return ZIL_HASH_SIZE + ZIL_SL_MAX_LEVEL;
}

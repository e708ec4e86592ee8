// The headers of the containers and format names compile on their own as
// C++17.
#include "zil_formats.h"

#include "zil_utils.h"

int zil_util_header_check_cxx17();

int zil_util_header_check_cxx17()
{
	return ZIL_HASH_SIZE + ZIL_SL_MAX_LEVEL;
}

/* Version queries: the device's (two passes), the library's, and the
 * interface version request. */
#include <errno.h>
#include <limits.h>
#include <string.h>

#include "zil_core.h"
#include "zil_version.h"

/* The three texts of a version record, for walking them alike. */
struct text_slot {
	uint64_t *len;
	char **text;
};

static void text_slots(struct zil_version *v, struct text_slot slot[3])
{
	slot[0] = (struct text_slot){&v->name_len, &v->name};
	slot[1] = (struct text_slot){&v->date_len, &v->date};
	slot[2] = (struct text_slot){&v->desc_len, &v->desc};
}

/* Frees whatever texts the record points to (ours or the device's), then
 * the record. */
static void free_request(struct zil_version *v)
{
	zilFree(v->name);
	zilFree(v->date);
	zilFree(v->desc);
	zilFree(v);
}

/* Sizes a buffer for each non-empty text of the first reply. */
static int size_texts(struct zil_version *v, uint64_t first_len[3])
{
	struct text_slot slot[3];

	text_slots(v, slot);
	for (int i = 0; i < 3; i++) {
		first_len[i] = *slot[i].len;
		if (!first_len[i])
			continue;
		if (first_len[i] >= INT_MAX)
			return -1;
		zilFree(*slot[i].text);
		*slot[i].text = zilMalloc((int)first_len[i] + 1);
		if (!*slot[i].text)
			return -1;
	}
	return 0;
}

/* Terminates the texts of the second reply; fails when one grew. */
static int terminate_texts(struct zil_version *v, const uint64_t first_len[3])
{
	struct text_slot slot[3];

	text_slots(v, slot);
	for (int i = 0; i < 3; i++) {
		if (*slot[i].len > first_len[i])
			return -1;
		if (*slot[i].len)
			(*slot[i].text)[*slot[i].len] = '\0';
	}
	return 0;
}

/* An own copy of the len bytes of a text and its terminator: the text may
 * hold a NUL of the device's before its end, and the caller may read all
 * len bytes that the result reports. */
static char *copy_text(uint64_t len, const char *text)
{
	char *copy = zilMalloc((int)len + 1);

	if (copy && len)
		memcpy(copy, text, (size_t)len);
	return copy;
}

static zilVersion *make_result(struct zil_version *v)
{
	zilVersion *result = zilMalloc(sizeof(*result));

	if (!result)
		return NULL;
	result->version_major = v->version_major;
	result->version_minor = v->version_minor;
	result->version_patchlevel = v->version_patchlevel;
	result->name_len = (int32_t)v->name_len;
	result->date_len = (int32_t)v->date_len;
	result->desc_len = (int32_t)v->desc_len;
	result->name = copy_text(v->name_len, v->name);
	result->date = copy_text(v->date_len, v->date);
	result->desc = copy_text(v->desc_len, v->desc);
	if (!result->name || !result->date || !result->desc) {
		zilFreeVersion(result);
		return NULL;
	}
	return result;
}

zilVersion *zilGetVersion(int fd)
{
	struct zil_version *v = zilMalloc(sizeof(*v));
	uint64_t first_len[3];
	zilVersion *result = NULL;

	if (!v)
		return NULL;
	if (zilIoctl(fd, ZIL_IOCTL_VERSION, v))
		goto out;
	if (size_texts(v, first_len))
		goto out;
	if (zilIoctl(fd, ZIL_IOCTL_VERSION, v)) {
		zilMsg("ZIL_IOCTL_VERSION: %s\n", strerror(errno));
		goto out;
	}
	if (terminate_texts(v, first_len))
		goto out;
	result = make_result(v);
out:
	free_request(v);
	return result;
}

zilVersion *zilGetLibVersion(int fd)
{
	zilVersion *version = zilMalloc(sizeof(*version));

	(void)fd;
	if (!version)
		return NULL;
	version->version_major = ZIL_VERSION_MAJOR;
	version->version_minor = ZIL_VERSION_MINOR;
	version->version_patchlevel = ZIL_VERSION_PATCH;
	return version;
}

void zilFreeVersion(zilVersion *version)
{
	if (!version)
		return;
	zilFree(version->name);
	zilFree(version->date);
	zilFree(version->desc);
	zilFree(version);
}

int zilSetInterfaceVersion(int fd, zilSetVersion *version)
{
	struct zil_set_version sv = {
	        .di_major = version->di_major,
	        .di_minor = version->di_minor,
	        .dd_major = version->dd_major,
	        .dd_minor = version->dd_minor,
	};
	int ret = 0;

	if (zilIoctl(fd, ZIL_IOCTL_SET_VERSION, &sv))
		ret = -errno;
	version->di_major = sv.di_major;
	version->di_minor = sv.di_minor;
	version->dd_major = sv.dd_major;
	version->dd_minor = sv.dd_minor;
	return ret;
}

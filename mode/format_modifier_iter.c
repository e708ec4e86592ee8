/* Walks the (format, modifier) pairs of a format-modifier blob.
 *
 * The blob comes from the device and is not trusted: the header, the formats
 * array and every modifier entry that the walk reads must lie inside the
 * blob's length, or the walk ends. */
#include <string.h>

#include "zil_formats.h"
#include "zil_mode.h"

/* Whether length bytes at offset lie inside a blob of size bytes. */
static bool inside(uint64_t offset, uint64_t length, uint64_t size)
{
	return offset <= size && length <= size - offset;
}

static bool read_entry(const zilModePropertyBlob *blob, const struct zil_format_modifier_blob *h,
                       uint32_t m, struct zil_format_modifier *entry)
{
	uint64_t at = (uint64_t)h->modifiers_offset + (uint64_t)m * sizeof *entry;

	if (!inside(at, sizeof *entry, blob->length))
		return false;
	memcpy(entry, (const unsigned char *)blob->data + at, sizeof *entry);
	return true;
}

static bool matches(const struct zil_format_modifier *entry, uint32_t f)
{
	if (f < entry->offset || (uint64_t)f - entry->offset >= 64)
		return false;
	return (entry->formats >> (f - entry->offset)) & 1u;
}

bool zilModeFormatModifierBlobIterNext(const zilModePropertyBlob *blob,
                                       zilModeFormatModifierIterator *iter)
{
	struct zil_format_modifier_blob h;

	if (!blob || !iter || !blob->data || !inside(0, sizeof h, blob->length))
		return false;
	memcpy(&h, blob->data, sizeof h);
	if (!inside(h.formats_offset, (uint64_t)h.count_formats * sizeof(uint32_t), blob->length))
		return false;

	uint32_t f = iter->fmt_idx;
	uint32_t m = iter->mod_idx;

	while (f < h.count_formats) {
		struct zil_format_modifier entry;

		if (m >= h.count_modifiers)
			return false;
		if (!read_entry(blob, &h, m, &entry))
			return false;

		uint32_t here = f;
		if (++m == h.count_modifiers) {
			m = 0;
			f++;
		}
		if (matches(&entry, here) && entry.modifier != ZIL_FORMAT_MOD_INVALID) {
			uint32_t fmt;
			memcpy(&fmt,
			       (const unsigned char *)blob->data + h.formats_offset +
			               (size_t)here * sizeof fmt,
			       sizeof fmt);
			iter->fmt_idx = f;
			iter->mod_idx = m;
			iter->fmt = fmt;
			iter->mod = entry.modifier;
			return true;
		}
	}
	return false;
}

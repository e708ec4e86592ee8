/* Walks the (format, modifier) pairs of a format-modifier blob.
 *
 * The blob comes from the device and is not trusted: the header, the formats
 * array and every modifier entry that the walk reads must lie inside the
 * blob's length, or the walk ends. */
#include <cstdint>

#include "bounded_reader.h"
#include "zil_formats.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

bool matches(zil_format_modifier const &entry, std::uint32_t f)
{
	if (f < entry.offset || std::uint64_t{f} - entry.offset >= 64)
		return false;
	return (entry.formats >> (f - entry.offset)) & 1u;
}

} // namespace

extern "C" bool zilModeFormatModifierBlobIterNext(const zilModePropertyBlob *blob,
                                                  zilModeFormatModifierIterator *iter)
{
	if (!blob || !iter)
		return false;
	Bounded_reader data(blob->data, blob->length);
	auto h = data.read<zil_format_modifier_blob>(0);
	if (!h ||
	    !data.holds(h->formats_offset, std::uint64_t{h->count_formats} * sizeof(std::uint32_t)))
		return false;

	std::uint32_t f = iter->fmt_idx;
	std::uint32_t m = iter->mod_idx;

	while (f < h->count_formats) {
		if (m >= h->count_modifiers)
			return false;
		auto entry = data.read<zil_format_modifier>(
		        h->modifiers_offset + std::uint64_t{m} * sizeof(zil_format_modifier));
		if (!entry)
			return false;

		std::uint32_t here = f;
		if (++m == h->count_modifiers) {
			m = 0;
			f++;
		}
		if (matches(*entry, here) && entry->modifier != ZIL_FORMAT_MOD_INVALID) {
			auto fmt = data.read<std::uint32_t>(
			        h->formats_offset + std::uint64_t{here} * sizeof(std::uint32_t));
			if (!fmt)
				return false;
			iter->fmt_idx = f;
			iter->mod_idx = m;
			iter->fmt = *fmt;
			iter->mod = entry->modifier;
			return true;
		}
	}
	return false;
}

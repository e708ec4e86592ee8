/*
 * QUERY: the slice, subslice and EU topology of the device, copied from the
 * main session's information block. One item per request; a call with a
 * null data address learns the record's length first.
 */
#include <cstring>

#include "call.h"

namespace Zil
{

namespace
{

constexpr std::size_t header_size = sizeof(zil_i915_query_topology_info);

/* Offsets of the mask bytes in the information block. */
constexpr std::size_t block_slice_mask = offsetof(Gpu::Info, topo_slice_mask);
constexpr std::size_t block_subslice_masks = offsetof(Gpu::Info, topo_subslice_mask);
constexpr std::size_t block_eu_masks = offsetof(Gpu::Info, topo_eu_mask);

} // namespace

int Call::_device_query(zil_i915_query *arg)
{
	if (arg->num_items != 1)
		return failure(EINVAL);

	auto *const item = reinterpret_cast<zil_i915_query_item *>(
	        static_cast<std::uintptr_t>(arg->items_ptr));
	if (!item)
		return failure(EFAULT);
	if (item->query_id != ZIL_I915_QUERY_TOPOLOGY_INFO)
		return failure(EINVAL);

	Gpu::Info const &info = *_gpu_info;
	if (!info.topo_valid)
		return failure(EINVAL);

	std::uint32_t const subslice_bytes = std::uint32_t(info.max_slices) * info.ss_stride;
	std::uint32_t const eu_bytes =
	        std::uint32_t(info.max_slices) * info.max_subslices * info.eu_stride;
	std::uint32_t const length = std::uint32_t(header_size) + 1 + subslice_bytes + eu_bytes;

	/* the masks must lie inside the block */
	if (block_subslice_masks + subslice_bytes > sizeof(Gpu::Info) ||
	    block_eu_masks + eu_bytes > sizeof(Gpu::Info))
		return failure(EINVAL);

	auto *const data =
	        reinterpret_cast<std::uint8_t *>(static_cast<std::uintptr_t>(item->data_ptr));
	if (!data) {
		item->length = std::int32_t(length);
		return 0;
	}
	if (item->length < 0 || std::uint32_t(item->length) < length)
		return failure(EINVAL);

	zil_i915_query_topology_info header{};
	header.flags = 0;
	header.max_slices = info.max_slices;
	header.max_subslices = info.max_subslices;
	header.max_eus_per_subslice = info.max_eus_per_subslice;
	header.subslice_offset = 1;
	header.subslice_stride = info.ss_stride;
	header.eu_offset = std::uint16_t(1 + subslice_bytes);
	header.eu_stride = info.eu_stride;

	auto const *const block = reinterpret_cast<std::uint8_t const *>(&info);
	std::memcpy(data, &header, header_size);
	data[header_size] = block[block_slice_mask];
	std::memcpy(data + header_size + 1, block + block_subslice_masks, subslice_bytes);
	std::memcpy(data + header_size + 1 + subslice_bytes, block + block_eu_masks, eu_bytes);
	return 0;
}

} // namespace Zil

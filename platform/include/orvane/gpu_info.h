/*
 * Gpu::Info: the information block of a GPU session, a read-only dataspace
 * (little-endian). The session's engine updates the last completed sequence
 * number while clients read it, so that field is read with
 * last_completed_seqno().
 */
#ifndef ORVANE_PLATFORM_GPU_INFO_H
#define ORVANE_PLATFORM_GPU_INFO_H

#include <cstddef>
#include <cstdint>

namespace Gpu
{

// Lays a 272-byte record over the information block, so that clients read fields in place instead
// of unpacking them. Reserved arrays spell out the gaps between fields, and the assertions after
// the struct stop the build when a checked member moves. The completion number changes under the
// reader and has an atomic accessor; the rest are plain members.
struct Info {
	std::uint16_t chip_id; /* 0 */
	std::uint8_t _reserved0[6];
	std::uint64_t aperture_size; /* 8 */
	std::uint8_t _reserved1[8];
	std::uint64_t last_completed; /* 24, see last_completed_seqno() */
	std::uint8_t revision;        /* 32 */
	std::uint8_t _reserved2[3];
	std::uint32_t slice_mask;            /* 36 */
	std::uint32_t subslice_mask;         /* 40 */
	std::uint32_t eu_total;              /* 44 */
	std::uint32_t subslice_total;        /* 48 */
	std::uint32_t clock_frequency;       /* 52, timestamp frequency */
	std::uint8_t topo_slice_mask;        /* 56 */
	std::uint8_t topo_subslice_mask[12]; /* 57 */
	std::uint8_t topo_eu_mask[192];      /* 69 */
	std::uint8_t max_slices;             /* 261 */
	std::uint8_t max_subslices;          /* 262 */
	std::uint8_t max_eus_per_subslice;   /* 263 */
	std::uint8_t ss_stride;              /* 264 */
	std::uint8_t eu_stride;              /* 265 */
	std::uint8_t topo_valid;             /* 266 */
	std::uint8_t _reserved3[5];

	std::uint64_t last_completed_seqno() const
	{
		// Acquire order keeps the caller's later reads behind this load, so whatever the writer
		// stored before a releasing store of the number is visible too.
		return __atomic_load_n(&last_completed, __ATOMIC_ACQUIRE);
	}
};

static_assert(offsetof(Info, chip_id) == 0);
static_assert(offsetof(Info, aperture_size) == 8);
static_assert(offsetof(Info, last_completed) == 24);
static_assert(offsetof(Info, revision) == 32);
static_assert(offsetof(Info, slice_mask) == 36);
static_assert(offsetof(Info, subslice_mask) == 40);
static_assert(offsetof(Info, eu_total) == 44);
static_assert(offsetof(Info, subslice_total) == 48);
static_assert(offsetof(Info, clock_frequency) == 52);
static_assert(offsetof(Info, topo_slice_mask) == 56);
static_assert(offsetof(Info, topo_subslice_mask) == 57);
// Byte arrays need no alignment, so they pack tightly: 57 + 12 = 69 here, and 69 + 192 = 261 for
// max_slices.
static_assert(offsetof(Info, topo_eu_mask) == 69);
static_assert(offsetof(Info, max_slices) == 261);
static_assert(offsetof(Info, max_subslices) == 262);
static_assert(offsetof(Info, max_eus_per_subslice) == 263);
static_assert(offsetof(Info, ss_stride) == 264);
static_assert(offsetof(Info, eu_stride) == 265);
static_assert(offsetof(Info, topo_valid) == 266);
// The reserved tail runs from 267 to 272, a multiple of 8, which leaves no implicit padding.
static_assert(sizeof(Info) == 272);

} // namespace Gpu

#endif

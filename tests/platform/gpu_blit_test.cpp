/*
 * Blits against a plain per-pixel reference: random rectangles, pitches,
 * positions and colours at 8 and 32 bits per pixel.
 */
#include "gpu_fixture.h"

#include <random>
#include <vector>

namespace Gpu_test
{
namespace
{

using namespace Gpu::Commands;

constexpr std::uint64_t dst_va = 0x1000000;
// The two surfaces are 0x1000000 apart and 0x80000 long, so their address ranges cannot meet.
constexpr std::uint64_t src_va = 0x2000000;
constexpr std::size_t surface_size = 0x80000;

struct Shape {
	unsigned cpp;
	std::uint32_t depth;
	std::uint32_t pitch;
	std::uint64_t base; /* byte offset of the surface in its VRAM */
	Rect r;
};

class Blit : public Gpu_service
{
protected:
	std::unique_ptr<Gpu::Connection> gpu = roomy_connection(env);
	Cpu_vram batch{env, *gpu, 1, 0x1000};
	Cpu_vram dst{env, *gpu, 2, surface_size};
	Cpu_vram src{env, *gpu, 3, surface_size};
	// A fixed seed, so a failing trial number names the same shapes in each run.
	std::mt19937 random{20261221};

	void SetUp() override
	{
		Gpu_service::SetUp();
		gpu->map_gpu(1, 0x1000, 0, 0x10000);
		gpu->map_gpu(2, surface_size, 0, dst_va);
		gpu->map_gpu(3, surface_size, 0, src_va);
		// Random contents on both surfaces make a stray write or a read from the wrong place show
		// up.
		for (std::size_t i = 0; i < surface_size; i++) {
			dst.bytes()[i] = std::uint8_t(random());
			src.bytes()[i] = std::uint8_t(random());
		}
	}

	std::uint32_t pick(std::uint32_t below) { return std::uint32_t(random() % below); }

	/* A surface and a rectangle that may be empty, all inside the VRAM. */
	Shape shape()
	{
		// The limits keep the surface in its VRAM: fewer than 100 rows of under 1600 bytes, from a
		// base below 4000, stay under 164000 of 524288 bytes.
		Shape s;
		bool const wide = pick(2);
		s.cpp = wide ? 4 : 1;
		s.depth = wide ? DEPTH_32 : DEPTH_8;
		s.r.x1 = pick(200);
		s.r.x2 = s.r.x1 + pick(120);
		s.r.y1 = pick(40);
		s.r.y2 = s.r.y1 + pick(60);
		if (pick(16) == 0) /* an empty one now and then */
			(pick(2) ? s.r.x2 : s.r.y2) = pick(2) ? s.r.x1 / 2 : 0;
		// Takes the larger edge, so that the pitch also covers x1 when x2 was made smaller.
		std::uint32_t const row = std::max(s.r.x1, s.r.x2) * s.cpp;
		s.pitch = row + pick(300);
		s.base = 4 * pick(1000);
		return s;
	}

	std::uint64_t at(Shape const &s, std::uint32_t x, std::uint32_t y)
	{
		return s.base + std::uint64_t(y) * s.pitch + std::uint64_t(x) * s.cpp;
	}

	void run_clean(Batch const &b)
	{
		run(*gpu, batch, b);
		// The message is evaluated only when the assertion fails, and then there is a first fault
		// to read.
		ASSERT_EQ(fault_count(*gpu), 0u) << Test_gpu::session(*gpu).faults[0].message;
	}

	void expect_dst(std::vector<std::uint8_t> const &reference, int trial)
	{
		// The quick comparison settles the usual case; the loop runs only to name the first byte
		// that differs.
		if (std::memcmp(dst.bytes(), reference.data(), surface_size) == 0)
			return;
		for (std::size_t i = 0; i < surface_size; i++)
			ASSERT_EQ(dst.bytes()[i], reference[i])
			        << "byte " << i << ", trial " << trial;
	}
};

TEST_F(Blit, fill_matches_the_per_pixel_reference)
{
	for (int trial = 0; trial < 200; trial++) {
		Shape const s = shape();
		std::uint32_t const colour = std::uint32_t(random());
		// Starts from what earlier trials left, and the whole surface is compared, so bytes
		// outside the rectangle must stay as they were.
		std::vector<std::uint8_t> reference(dst.bytes(), dst.bytes() + surface_size);
		// The colour goes out lowest byte first; at 8 bits per pixel only its low byte is used. An
		// empty rectangle leaves the reference unchanged.
		for (std::uint32_t y = s.r.y1; y < s.r.y2; y++)
			for (std::uint32_t x = s.r.x1; x < s.r.x2; x++)
				for (unsigned b = 0; b < s.cpp; b++)
					reference[at(s, x, y) + b] =
					        std::uint8_t(colour >> (8 * b));

		run_clean(Batch().fill(dst_va + s.base, s.pitch, s.depth, s.r, colour).end());
		expect_dst(reference, trial);
	}
}

TEST_F(Blit, copy_matches_the_per_pixel_reference)
{
	for (int trial = 0; trial < 200; trial++) {
		Shape const s = shape();
		// The source keeps the pixel size, as one depth serves both sides, but gets its own pitch
		// and base.
		Shape from = s;
		from.pitch = std::max(s.r.x1 + 8, s.r.x2) * s.cpp + pick(200);
		from.base = 4 * pick(1000);
		std::uint32_t const sx = pick(8), sy = pick(30);
		std::vector<std::uint8_t> reference(dst.bytes(), dst.bytes() + surface_size);
		// The source corner (sx, sy) goes with (x1, y1): with x1 = 50 and sx = 3, column 52 is
		// read from column 5.
		for (std::uint32_t y = s.r.y1; y < s.r.y2; y++)
			for (std::uint32_t x = s.r.x1; x < s.r.x2; x++)
				for (unsigned b = 0; b < s.cpp; b++)
					reference[at(s, x, y) + b] =
					        src.bytes()[at(from, sx + x - s.r.x1,
					                       sy + y - s.r.y1) +
					                    b];

		run_clean(Batch().copy(dst_va + s.base, s.pitch, s.depth, s.r, src_va + from.base,
		                       from.pitch, sx, sy)
		                  .end());
		expect_dst(reference, trial);
	}
}

TEST_F(Blit, overlapping_copy_acts_as_through_a_temporary)
{
	struct Move {
		char const *what;
		std::uint32_t sx, sy; /* source of the rectangle (10, 10)-(90, 70) */
	};
	// The destination starts at (10, 10). For "down" the source is one row higher, so copying from
	// the top row on would read rows already overwritten; the other moves need other orders.
	for (Move m : {Move{"down", 10, 9}, Move{"up", 10, 11}, Move{"right", 7, 10},
	               Move{"left", 13, 10}, Move{"diagonal", 12, 13}}) {
		for (unsigned cpp : {1u, 4u}) {
			Shape s{cpp, cpp == 4 ? DEPTH_32 : DEPTH_8, 512, 0, {10, 10, 90, 70}};
			std::vector<std::uint8_t> const before(dst.bytes(),
			                                       dst.bytes() + surface_size);
			// Pixels are read from the untouched copy and written to this one, which is the
			// temporary the blit must act like.
			std::vector<std::uint8_t> reference = before;
			for (std::uint32_t y = 10; y < 70; y++)
				for (std::uint32_t x = 10; x < 90; x++)
					for (unsigned b = 0; b < cpp; b++)
						reference[at(s, x, y) + b] =
						        before[at(s, m.sx + x - 10, m.sy + y - 10) +
						               b];
			run_clean(Batch().copy(dst_va, 512, s.depth, s.r, dst_va, 512, m.sx, m.sy)
			                  .end());
			EXPECT_EQ(std::memcmp(dst.bytes(), reference.data(), surface_size), 0)
			        << m.what << " cpp " << cpp;
		}
	}
}

TEST_F(Blit, whole_surface_runs_as_one_span)
{
	/* rows that touch each other: pitch equal to the row */
	std::uint32_t const colour = 0x80402010;
	// 64 pixels of 4 bytes make exactly the pitch of 256, so the 256 rows form one unbroken block
	// of 0x10000 bytes.
	run_clean(Batch().fill(dst_va, 256, DEPTH_32, {0, 0, 64, 256}, colour).end());
	for (std::size_t i = 0; i < 64 * 256; i++) {
		std::uint32_t pixel;
		std::memcpy(&pixel, dst.bytes() + 4 * i, 4);
		ASSERT_EQ(pixel, colour) << i;
	}
	// The destination at 0x40000 lies well past the 0x10000 bytes of the source, so overlap plays
	// no part here.
	run_clean(Batch().copy(dst_va + 0x40000, 256, DEPTH_32, {0, 0, 64, 256}, dst_va, 256, 0, 0)
	                  .end());
	EXPECT_EQ(std::memcmp(dst.bytes(), dst.bytes() + 0x40000, 0x10000), 0);
}

} // namespace
} // namespace Gpu_test

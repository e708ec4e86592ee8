// zil-draw from end to end: it runs as a program of its own against the
// simulated GPU, and the PNG it writes is read back and looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "png_read.h"
#include "program_run.h"

namespace
{

using Program_run::Outcome;
using Temp_dir = Program_run::Scratch_dir;

/* Runs zil-draw with the arguments; its VFS lives in dir, so that it shares
 * nothing with other tests. extra_env: more NAME=value settings. */
Outcome run_draw(Temp_dir const &dir, std::vector<std::string> args,
                 std::vector<std::string> const &extra_env = {})
{
	return Program_run::run(ZIL_DRAW_PATH, dir, std::move(args), extra_env);
}

using Png_read::Picture;

/* Points of the picture and the colour each must have: the scene's layout
 * in hundredths of the picture's width and height. */
struct Probe {
	char const *what;
	unsigned x_pc, y_pc;
	std::uint32_t colour;
};

Probe const probes[] = {
        {"sky", 1, 1, 0xFF78C8F0},          {"meadow", 1, 98, 0xFF3C9A3C},
        {"sun", 75, 20, 0xFFFFD21F},        {"cloud", 15, 12, 0xFFFFFFFF},
        {"wall", 25, 65, 0xFFE8D8B0},       {"roof", 35, 35, 0xFFB03A2E},
        {"door", 35, 65, 0xFF6B4226},       {"window", 24, 48, 0xFFFFE680},
        {"tree crown", 80, 45, 0xFF2E7D32}, {"tree trunk", 80, 70, 0xFF7A5230},
};

class Zil_draw : public ::testing::Test
{
protected:
	Temp_dir dir;
};

TEST_F(Zil_draw, writes_the_picture_of_the_requested_size_with_the_scene_in_place)
{
	std::string const png = dir.path() + "/frame.png";
	Outcome const run = run_draw(dir, {"--output", png, "--size", "320x240"});
	ASSERT_EQ(run.status, 0) << run.err;

	Picture picture;
	ASSERT_TRUE(Png_read::read(png, picture));
	EXPECT_EQ(picture.width, 320u);
	EXPECT_EQ(picture.height, 240u);
	for (Probe const &p : probes) {
		unsigned const x = picture.width * p.x_pc / 100, y = picture.height * p.y_pc / 100;
		EXPECT_EQ(picture.at(x, y), p.colour) << p.what << " at " << x << "," << y
		                                      << std::hex << ": 0x" << picture.at(x, y);
	}

	/* it tells what it did and where the picture is */
	EXPECT_NE(run.out.find("i915"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("0x9a49"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("marker 0x600df00d"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find(png), std::string::npos) << run.out;
}

TEST_F(Zil_draw, a_picture_of_another_shape_keeps_its_layout)
{
	std::string const png = dir.path() + "/wide.png";
	Outcome const run = run_draw(dir, {"-o", png, "-s", "1000x120"});
	ASSERT_EQ(run.status, 0) << run.err;

	Picture picture;
	ASSERT_TRUE(Png_read::read(png, picture));
	ASSERT_EQ(picture.width, 1000u);
	ASSERT_EQ(picture.height, 120u);
	for (Probe const &p : probes) {
		unsigned const x = picture.width * p.x_pc / 100, y = picture.height * p.y_pc / 100;
		EXPECT_EQ(picture.at(x, y), p.colour) << p.what << " at " << x << "," << y;
	}
}

TEST_F(Zil_draw, help_describes_the_options_and_succeeds)
{
	Outcome const run = run_draw(dir, {"--help"});
	EXPECT_EQ(run.status, 0);
	EXPECT_NE(run.out.find("--output"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("--size"), std::string::npos) << run.out;
}

TEST_F(Zil_draw, refuses_sizes_it_cannot_draw)
{
	for (char const *size : {"0x0", "100", "63x100", "100x9000", "axb", "100x100x"}) {
		Outcome const run = run_draw(dir, {"-s", size});
		EXPECT_EQ(run.status, 2) << size;
		EXPECT_NE(run.err.find("invalid size"), std::string::npos) << size << run.err;
	}
}

TEST_F(Zil_draw, without_a_gpu_node_names_the_failing_request_and_its_errno)
{
	std::string const png = dir.path() + "/none.png";
	Outcome const run = run_draw(dir, {"-o", png}, {"ORVANE_DEV_GPU=0"});
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find("ZIL_IOCTL_VERSION failed"), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("(errno " + std::to_string(EIO) + ")"), std::string::npos)
	        << run.err;
	EXPECT_NE(access(png.c_str(), F_OK), 0);
}

TEST_F(Zil_draw, a_budget_too_small_for_the_main_session_fails_with_its_reason)
{
	std::string const png = dir.path() + "/none.png";
	Outcome const run = run_draw(dir, {"-o", png}, {"ORVANE_RAM_BUDGET=4096"});
	EXPECT_EQ(run.status, 1) << "exits, does not abort";
	EXPECT_NE(run.err.find("zil-draw: zil_init failed"), std::string::npos) << run.err;
	EXPECT_NE(access(png.c_str(), F_OK), 0);
}

TEST_F(Zil_draw, a_request_refused_on_the_way_names_itself_and_its_errno)
{
	/* the main session pays for itself, but no render target of this size */
	std::string const png = dir.path() + "/none.png";
	Outcome const run =
	        run_draw(dir, {"-o", png, "-s", "8192x8192"}, {"ORVANE_RAM_BUDGET=3000000"});
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find("zil-draw: ZIL_IOCTL_I915_GEM_CREATE failed"), std::string::npos)
	        << run.err;
	EXPECT_NE(run.err.find("(errno " + std::to_string(ENOMEM) + ")"), std::string::npos)
	        << run.err;
	EXPECT_NE(access(png.c_str(), F_OK), 0);
}

TEST_F(Zil_draw, an_unwritable_output_path_fails)
{
	Outcome const run = run_draw(dir, {"-o", dir.path() + "/missing/dir/frame.png"});
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;
}

} // namespace

// Captures that start after a context's first batch: the registers that
// batch loaded are captured before each execution, so that zil-replay of
// a range of executions or of the on-fault ring reproduces.
#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "host/engine/command_table.h"
#include "integration/program_run.h"

namespace
{

using namespace Capture_test;
namespace Table = Gpu::Command_table;

constexpr std::uint32_t gpr3 = 0x2618, outside = 0x12340; /* a register out of the window */
constexpr std::uint32_t value = 0xCAFE0001, high = 0x77;

std::uint32_t header(char const *name)
{
	return Table::named(name)->header;
}

/* loads GPR3 (both halves) and a register outside the render window */
Batch loading()
{
	return std::move(Batch()
	                         .put({header("MI_LOAD_REGISTER_IMM"), gpr3, value})
	                         .put({header("MI_LOAD_REGISTER_IMM"), gpr3 + 4, high})
	                         .put({header("MI_LOAD_REGISTER_IMM"), outside, 5})
	                         .end());
}

/* stores what the first batch loaded into the target */
Batch storing()
{
	std::uint64_t const at = target_va + 0x40;
	return std::move(Batch()
	                         .put({header("MI_STORE_REGISTER_MEM"), gpr3, std::uint32_t(at), 0})
	                         .put({header("MI_STORE_REGISTER_MEM"), outside,
	                               std::uint32_t(at + 4), 0})
	                         .end());
}

struct Range_case {
	char const *what;
	Capture::Config config;
	bool fault_after; /* a third batch faults, so that the ring is written */
	std::size_t executions;
};

class Capture_replay : public Capturing, public ::testing::WithParamInterface<Range_case>
{
};

TEST_P(Capture_replay, of_a_context_after_its_first_batch_loads_its_registers_and_reproduces)
{
	Range_case const &c = GetParam();
	capture(c.config);
	run(loading());
	run(storing());
	if (c.fault_after)
		run(faulting_batch());
	ASSERT_EQ(target.bytes()[0x40], 0x01);

	Capture_file const f = read();
	ASSERT_EQ(f.executions().size(), c.executions);
	Capture_file::Execution const &second = f.executions()[0];
	EXPECT_EQ(second.exec.number, 2u);
	ASSERT_TRUE(second.registers.has_value());
	std::vector<std::pair<std::uint32_t, std::uint32_t>> registers;
	for (Capture::Format::Register const &r : *second.registers)
		registers.emplace_back(r.offset, r.value);
	EXPECT_EQ(registers, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
	                             {gpr3, value}, {gpr3 + 4, high}, {outside, 5}}));

	Program_run::Scratch_dir dir;
	Program_run::Outcome const decode = Program_run::run(ZIL_DECODE_PATH, dir, {file()});
	EXPECT_EQ(decode.status, 0) << decode.err;
	EXPECT_NE(decode.out.find("execution 2: context "), std::string::npos) << decode.out;
	EXPECT_NE(decode.out.find("\n  register 0x2618: 0xcafe0001\n  register 0x261c: 0x77\n"
	                          "  register 0x12340: 0x5\n  mapping "),
	          std::string::npos)
	        << decode.out;

	Program_run::Outcome const replay = Program_run::run(ZIL_REPLAY_PATH, dir, {file()});
	EXPECT_EQ(replay.status, 0) << replay.err;
	EXPECT_EQ(replay.out,
	          "zil-replay: " + std::to_string(c.executions) + " executions reproduced\n");
}

INSTANTIATE_TEST_SUITE_P(
        Ranges, Capture_replay,
        ::testing::Values(Range_case{"execs_2_2", {{}, 2, 2, 0}, false, 1},
                          Range_case{"ring_of_2", {{}, 1, ~0ULL, 2}, true, 2}),
        [](auto const &info) { return std::string(info.param.what); });

} // namespace

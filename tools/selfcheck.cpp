// zil-selfcheck: a short self check of the host platform. It opens a GPU
// session, allocates VRAM (upgrading the session's quota as a client must),
// hands it to a /dev/gpu session, maps it for the GPU and the CPU, runs a
// fill, a copy and a store on the simulated GPU, waits for the completion
// byte, checks the pixels, and shows quota and operation counts. With
// --error-state FILE it also runs a batch that faults and writes the
// process's error state to FILE as a capture. Exit status 0 when
// everything held, 1 otherwise, 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "orvane/exception.h"
#include "host/capture/capture.h"
#include "host/capture/reader/capture_reader.h"
#include "orvane/framework/attached_dataspace.h"
#include "host/engine/gpu_commands.h"
#include "host/vfs/gpu_node.h"
#include "host/testing/test_gpu.h"
#include "orvane/vfs_gpu.h"
#include "program.h"

namespace
{

using namespace Gpu::Commands;
namespace Test_gpu = Orvane::Host::Test_gpu;

// A row is 4096 bytes and the frame 4 MiB. The frame takes GPU addresses 0x40000000 to 0x403fffff,
// clear of the 4096-byte batch at 0x100000.
constexpr std::uint32_t width = 1024, height = 1024, pitch = width * 4;
constexpr std::size_t frame = std::size_t(pitch) * height;
constexpr std::uint64_t frame_va = 0x40000000, batch_va = 0x100000;
// blue and marker differ from each other and from zero, so a pixel tells fill, store and untouched
// memory apart.
constexpr std::uint32_t blue = 0xff2040c0;
constexpr std::uint32_t marker = 0x5e1fc4ec;

char const *const program = "zil-selfcheck";

int failures = 0;

void usage(std::FILE *out)
{
	std::fprintf(out,
	             "Usage: %s [-e FILE | -h | -V]\n"
	             "Checks the host platform alone: GPU sessions, VRAM and the simulated GPU.\n"
	             "\n"
	             "  -e, --error-state FILE  also run a batch that faults and write the\n"
	             "                          error state it leaves to FILE as a capture\n"
	             "  -h, --help              show this text\n"
	             "  -V, --version           show the version of zil-selfcheck and libzil\n"
	             "\n"
	             "Exits with 0 when every check held, 1 otherwise, 2 for wrong arguments.\n",
	             program);
}

// A failed check is only counted, so later ones can still run; run turns the count into its return
// value at the end.
void check(bool ok, std::string const &what)
{
	std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
	if (!ok)
		failures++;
}

void show(char const *name, Test_gpu::Session const &s)
{
	std::printf("  session %llu \"%s\": RAM %llu of %llu bytes used, caps %llu of %llu\n",
	            (unsigned long long)s.id, name, (unsigned long long)s.ram_used,
	            (unsigned long long)s.ram_quota, (unsigned long long)s.caps_used,
	            (unsigned long long)s.cap_quota);
	std::printf("    calls:");
	for (unsigned op = 0; op < Gpu::op_count; op++)
		if (s.calls[op])
			std::printf(" %s %llu", Gpu::op_name(Gpu::Op(op)),
			            (unsigned long long)s.calls[op]);
	std::printf("\n");
}

// The offset is y * 4096 + x * 4, so (16, 16) lies at byte 65600. There is no bounds test: x and y
// must lie inside the frame. memcpy reads the value without regard to alignment.
std::uint32_t pixel(std::uint8_t const *frame_bytes, std::uint32_t x, std::uint32_t y)
{
	std::uint32_t value;
	std::memcpy(&value, frame_bytes + std::size_t(y) * pitch + x * 4, 4);
	return value;
}

// Allocates VRAM on the session, upgrading by 2 MiB while it is out of RAM.
Gpu::Vram_capability alloc_with_upgrades(Gpu::Connection &gpu, Gpu::Vram_id id, std::size_t size)
{
	// Counts RAM upgrades only; extra caps are not in the printed number. The loop has no limit of
	// its own: it ends when the allocation succeeds or something else is thrown, such as by an
	// upgrade, which the handlers here do not catch.
	unsigned upgrades = 0;
	for (;;) {
		try {
			Gpu::Vram_capability cap = gpu.alloc_vram(id, size);
			std::printf("  alloc_vram(%llu, %zu) after %u upgrades of 2 MiB\n",
			            (unsigned long long)id, size, upgrades);
			return cap;
		} catch (Gpu::Session::Out_of_ram &) {
			gpu.upgrade_ram(2 << 20);
			upgrades++;
		} catch (Gpu::Session::Out_of_caps &) {
			gpu.upgrade_caps(2);
		}
	}
}

/* Runs a batch that stores to an address no mapping holds, and writes the
 * error state it leaves to path. */
void check_error_state(Gpu::Connection &gpu, Orvane::Attached_dataspace &commands,
                       std::string const &path)
{
	Batch batch;
	// The target is 0x10100000, between the batch page and the frame, the two ranges run has
	// mapped in this session.
	batch.store(batch_va + 0x10000000, marker).end();
	// This overwrites the previous batch in VRAM 1, so that one must have completed before.
	std::memcpy(commands.local_addr<void>(), batch.data(), batch.bytes());
	Gpu::Sequence_number const seqno = gpu.execute(1, 0);
	Test_gpu::wait_idle();
	// A faulting batch still has to reach its sequence number; the fault shows in the error state,
	// not in complete().
	check(gpu.complete(seqno) && Orvane::Host::Capture::has_error_state(),
	      "a batch that faults leaves an error state");
	std::string const failure = Orvane::Host::Capture::write_error_state(path);
	check(failure.empty(), "error state written to " + path + (failure.empty() ? "" : ": " + failure));
	try {
		auto const file = Orvane::Host::Capture::Capture_file::load(path);
		// The size test comes first, so element 0 is read only when it exists. The message needs
		// its own test, because it is built even when the condition is false.
		check(file.executions().size() == 1 && file.executions()[0].exec.seqno == seqno &&
		              !file.executions()[0].text.empty(),
		      "error state reads back: execution " + std::to_string(seqno) + ", " +
		              (file.executions().empty() ? "" : file.executions()[0].text));
	} catch (Orvane::Host::Capture::Read_error const &e) {
		check(false, std::string("error state reads back: ") + e.what());
	}
}

int run(char const *error_state)
{
	Orvane::Env &env = vfs_gpu_env();
	Test_gpu::Budget const budget = Test_gpu::budget();
	std::printf("%s: host platform\n", program);
	std::printf("  budget: %llu bytes, %llu caps left\n", (unsigned long long)budget.ram_left,
	            (unsigned long long)budget.caps_left);

	// the main session owns the VRAM
	Gpu::Connection main(env, 0x100000, "selfcheck");
	Gpu::Info const *info = main.info();
	check(info && info->chip_id == 0x9A49 && info->topo_valid,
	      "main session opened, information block attached (chip 0x9a49)");
	Gpu::Vram_capability frame_cap = alloc_with_upgrades(main, 0, frame);
	Gpu::Vram_capability batch_cap = alloc_with_upgrades(main, 1, 4096);

	// the CPU sees the VRAM through the region map
	Orvane::Attached_dataspace pixels(
	        env.rm(), Orvane::static_cap_cast<Orvane::Dataspace>(frame_cap), true);
	Orvane::Attached_dataspace commands(
	        env.rm(), Orvane::static_cap_cast<Orvane::Dataspace>(batch_cap), true);
	auto const *bytes = pixels.local_addr<std::uint8_t>();
	check(pixel(bytes, 0, 0) == 0 && pixel(bytes, width - 1, height - 1) == 0,
	      "VRAM attached for the CPU, zero-filled");

	// a /dev/gpu session runs the batch
	bool const offered = Orvane::Host::gpu_node_offered();
	check(offered, "/dev/gpu offered");
	int const fd = Orvane::Host::gpu_node_open();
	struct stat st;
	// A negative fd skips fstat. Without a node nothing below can run, so this ends early with 1
	// and no summary line.
	if (fd < 0 || ::fstat(fd, &st) != 0) {
		check(false, "/dev/gpu opened");
		if (!offered)
			Program::dev_gpu_hint(program);
		return 1;
	}
	std::shared_ptr<Gpu::Connection> gpu = vfs_gpu_connection(st.st_ino);
	check(gpu != nullptr, "/dev/gpu opened, its session found by inode " +
	                              std::to_string((unsigned long long)st.st_ino));
	if (!gpu)
		return 1;
	// The second session gets the same VRAM rather than a copy, which is why pixels shows what its
	// batches write and commands can supply them.
	gpu->import_vram(main.export_vram(0), 0);
	gpu->import_vram(main.export_vram(1), 1);
	gpu->map_gpu(0, frame, 0, frame_va);
	gpu->map_gpu(1, 4096, 0, batch_va);
	std::printf("  VRAM 0 and 1 imported into the /dev/gpu session, mapped at 0x%llx, 0x%llx\n",
	            (unsigned long long)frame_va, (unsigned long long)batch_va);

	// Rectangles exclude their far edges: 16 to 80 is 64 pixels, and the copy puts that square at
	// 128 to 192, reading from source corner (16, 16). The store goes to 0x403ffffc, the last
	// pixel, which neither rectangle touches.
	Batch batch;
	batch.fill(frame_va, pitch, DEPTH_32, {16, 16, 80, 80}, blue)
	        .copy(frame_va, pitch, DEPTH_32, {128, 128, 192, 192}, frame_va, pitch, 16, 16)
	        .store(frame_va + frame - 4, marker)
	        .end();
	std::memcpy(commands.local_addr<void>(), batch.data(), batch.bytes());
	Gpu::Sequence_number const seqno = gpu->execute(1, 0);
	std::printf("  executed a fill, a copy and a store: sequence number %llu\n",
	            (unsigned long long)seqno);
	// complete() decides, not the byte: the loop tests again after a read, and does not read at
	// all if the batch is already done. A read that gives no byte ends the wait, and the check
	// below then reports the result.
	unsigned reads = 0;
	while (!gpu->complete(seqno)) {
		char byte;
		if (::read(fd, &byte, 1) != 1)
			break;
		reads++;
	}
	check(gpu->complete(seqno),
	      "completion signalled (" + std::to_string(reads) + " byte read from /dev/gpu)");
	check(gpu->info() && gpu->info()->last_completed_seqno() == seqno,
	      "information block shows the sequence number");

	// Two opposite corners are sampled: 79 is the last column and row inside, as 80 is excluded.
	check(pixel(bytes, 16, 16) == blue && pixel(bytes, 79, 79) == blue,
	      "fill covers [16, 80) x [16, 80)");
	check(pixel(bytes, 15, 16) == 0 && pixel(bytes, 80, 79) == 0 && pixel(bytes, 16, 80) == 0,
	      "fill stays inside its rectangle");
	check(pixel(bytes, 128, 128) == blue && pixel(bytes, 191, 191) == blue &&
	              pixel(bytes, 192, 191) == 0 && pixel(bytes, 127, 128) == 0,
	      "copy of it at [128, 192) x [128, 192)");
	check(pixel(bytes, width - 1, height - 1) == marker, "store of the last pixel");
	auto node = Test_gpu::node_session(fd);
	// Must come before check_error_state, whose batch faults on purpose.
	check(node && node->faults.empty(), "no GPU fault recorded");
	if (error_state) {
		check_error_state(*gpu, commands, error_state);
		// Looked up again, so that the figures shown include the faulting batch.
		node = Test_gpu::node_session(fd);
	}

	show("selfcheck", Test_gpu::session(main));
	if (node)
		show("/dev/gpu", *node);
	Orvane::Host::gpu_node_close(fd);
	gpu.reset(); /* the last holder: the session ends before the budget is read */

	// main is still open here, so its share remains in these figures.
	Test_gpu::Budget const after = Test_gpu::budget();
	std::printf("  budget: %llu bytes, %llu caps in sessions\n",
	            (unsigned long long)after.ram_used, (unsigned long long)after.caps_used);
	std::printf("%s: %s\n", program, failures ? "FAILED" : "all checks passed");
	return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
	// Line buffering keeps the check lines in order with messages on stderr when stdout is a pipe
	// or a file.
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	char const *error_state = nullptr;
	if (argc >= 2 && (!std::strcmp(argv[1], "-e") || !std::strcmp(argv[1], "--error-state"))) {
		if (argc < 3) {
			Program::option_error(program, ':', argv[1]);
			usage(stderr);
			return Program::usage_status;
		}
		error_state = argv[2];
		// Drops the option and its value: for "-e FILE x" argc goes from 4 to 2 and argv[1] is x,
		// which is refused. With nothing left, argc is 1 and argv[1] is the closing null pointer.
		argv += 2;
		argc -= 2;
		if (argc >= 2)
			return Program::usage_error(program, "unexpected argument", argv[1], usage);
	}
	int const status = Program::only_help_and_version(program, argc, argv, usage);
	// A negative status lets the checks run; any other is the exit status.
	if (status >= 0)
		return status;
	try {
		return run(error_state);
	} catch (Orvane::Service_denied const &) {
		std::fprintf(stderr, "%s: the GPU service refused the session\n", program);
		Program::start_hint(program, EINVAL);
	} catch (Orvane::Out_of_ram const &) {
		std::fprintf(stderr, "%s: the budget cannot pay for the session\n", program);
		Program::start_hint(program, ENOMEM);
	} catch (std::exception const &e) {
		std::fprintf(stderr, "%s: %s\n", program, e.what());
	} catch (...) {
		// Takes exceptions not derived from std::exception. Like the handlers above, it goes on to
		// return 1.
		std::fprintf(stderr, "%s: platform exception\n", program);
	}
	return 1;
}

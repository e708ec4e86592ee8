/*
 * A GPU client of libzil in C: it starts the library (and says what a
 * failed start means), creates three buffers (a render target and two batch
 * buffers), maps them for the CPU and builds a batch that fills a rectangle
 * with XY_COLOR_BLT and chains with MI_BATCH_BUFFER_START to the second
 * batch buffer, which stores markers with MI_STORE_DATA_IMM in both its
 * forms (one data dword and two), flushes with MI_FLUSH_DW and ends. It
 * executes the batch in a context of its own, waits for it, checks the
 * pixels and the markers, waits on a sync object, and closes everything.
 *
 * Build against an installed libzil:
 *   cc c_client.c $(pkg-config --cflags --libs zil) -o c_client
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <orvane_host.h>
#include <zil.h>
#include <zil_i915.h>

/* The backend does not look at the descriptor. */
#define FD (-1)

enum {
	WIDTH = 64,
	HEIGHT = 32,
	PITCH = WIDTH * 4, /* bytes per row, 32 bits per pixel */
};

/* The rectangle [X1, X2) x [Y1, Y2) and its colour (0xAARRGGBB). */
#define X1 8
#define Y1 4
#define X2 40
#define Y2 20
#define COLOUR 0xFF3366CCu
#define MARKER 0x600DF00Du

/* A second marker, stored as two dwords (a qword) by one command. */
#define MARKER_LOW 0x11112222u
#define MARKER_HIGH 0x33334444u

/* Where the buffers live in the context's GPU address space: the client
 * chooses (soft pinning). */
#define TARGET_ADDRESS 0x100000000ull
#define BATCH_ADDRESS 0x200000000ull
#define CHAINED_ADDRESS 0x300000000ull
/* The markers go into the chained batch buffer, behind its commands; the
 * qword store needs an address that is a multiple of 8. */
#define MARKER_OFFSET 2048
#define QWORD_OFFSET 2056

/* What a failed start means, for the result of orvane_host_start. */
static const char *start_failure(int result)
{
	switch (-result) {
	case ENODEV:
		return "the VFS offers no /dev/gpu (is ORVANE_DEV_GPU off?)";
	case ENOMEM:
		return "the budget cannot pay for the main GPU session (ORVANE_RAM_BUDGET)";
	case EINVAL:
		return "a setting of the host platform cannot be read (see the line above)";
	case EACCES:
		return "the VFS root is not safe (see the line above)";
	default:
		return "the main GPU session could not be opened";
	}
}

static int fail(const char *what)
{
	fprintf(stderr, "c_client: %s failed: %s\n", what, strerror(errno));
	return 1;
}

static int create_and_map(uint64_t size, uint32_t *handle, void **cpu)
{
	struct zil_i915_gem_create create;
	struct zil_i915_gem_mmap map;

	memset(&create, 0, sizeof(create));
	create.size = size;
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_CREATE, &create))
		return fail("GEM_CREATE");
	*handle = create.handle;

	memset(&map, 0, sizeof(map));
	map.handle = create.handle;
	map.size = create.size;
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_MMAP, &map))
		return fail("GEM_MMAP");
	*cpu = (void *)(uintptr_t)map.addr_ptr;
	return 0;
}

static void close_buffer(uint32_t handle)
{
	struct zil_gem_close close_arg;

	memset(&close_arg, 0, sizeof(close_arg));
	close_arg.handle = handle;
	if (handle && zilIoctl(FD, ZIL_IOCTL_GEM_CLOSE, &close_arg))
		fail("GEM_CLOSE");
}

/* The first batch: XY_COLOR_BLT, then MI_BATCH_BUFFER_START to the chained
 * batch buffer; what follows it is never reached. Returns the number of
 * dwords. */
static unsigned build_batch(uint32_t *b)
{
	unsigned n = 0;

	b[n++] = 0x54300005;                       /* XY_COLOR_BLT, 6 dwords follow */
	b[n++] = 3u << 24 | 0xF0u << 16 | PITCH;   /* BR13: 32 bpp, fill, pitch */
	b[n++] = (uint32_t)Y1 << 16 | X1;          /* top left */
	b[n++] = (uint32_t)Y2 << 16 | X2;          /* bottom right, exclusive */
	b[n++] = (uint32_t)TARGET_ADDRESS;         /* destination, low dword */
	b[n++] = (uint32_t)(TARGET_ADDRESS >> 32); /* and high dword */
	b[n++] = COLOUR;

	b[n++] = 0x18800101; /* MI_BATCH_BUFFER_START: continue at the address */
	b[n++] = (uint32_t)CHAINED_ADDRESS;
	b[n++] = (uint32_t)(CHAINED_ADDRESS >> 32);
	return n;
}

/* The chained batch: MI_STORE_DATA_IMM with one data dword and with two,
 * MI_FLUSH_DW in its 4-dword form (no post-sync write), MI_BATCH_BUFFER_END. */
static unsigned build_chained(uint32_t *b)
{
	unsigned n = 0;
	uint64_t const marker = CHAINED_ADDRESS + MARKER_OFFSET;
	uint64_t const qword = CHAINED_ADDRESS + QWORD_OFFSET;

	b[n++] = 0x10000002; /* MI_STORE_DATA_IMM, one data dword (4 dwords) */
	b[n++] = (uint32_t)marker;
	b[n++] = (uint32_t)(marker >> 32);
	b[n++] = MARKER;

	b[n++] = 0x10000003; /* MI_STORE_DATA_IMM, two data dwords (5 dwords) */
	b[n++] = (uint32_t)qword;
	b[n++] = (uint32_t)(qword >> 32);
	b[n++] = MARKER_LOW;
	b[n++] = MARKER_HIGH;

	b[n++] = 0x13000002; /* MI_FLUSH_DW, length field 2: 4 dwords */
	b[n++] = 0;
	b[n++] = 0;
	b[n++] = 0;

	b[n++] = 0x05000000; /* MI_BATCH_BUFFER_END */
	return n;
}

struct buffer {
	uint32_t handle;
	uint64_t address; /* in the context's GPU address space */
	void *cpu;
};

static int run(uint32_t ctx_id, struct buffer const *target, struct buffer const *batch,
               struct buffer const *chained)
{
	struct zil_i915_gem_exec_object2 objects[3];
	struct zil_i915_gem_execbuffer2 exec;
	struct zil_i915_gem_wait wait;
	uint32_t *const pixels = target->cpu;
	uint32_t const *const marker = (uint32_t *)chained->cpu + MARKER_OFFSET / 4;
	uint32_t const *const qword = (uint32_t *)chained->cpu + QWORD_OFFSET / 4;
	unsigned const dwords = build_batch(batch->cpu);
	unsigned x, y, wrong = 0;

	build_chained(chained->cpu);
	memset(pixels, 0, (size_t)PITCH * HEIGHT);

	/* Every buffer the batch touches is listed with the address at which
	 * it must be mapped, the chained batch buffer too; the batch is the
	 * last entry. */
	memset(objects, 0, sizeof(objects));
	objects[0].handle = target->handle;
	objects[0].offset = target->address;
	objects[1].handle = chained->handle;
	objects[1].offset = chained->address;
	objects[2].handle = batch->handle;
	objects[2].offset = batch->address;

	memset(&exec, 0, sizeof(exec));
	exec.buffers_ptr = (uint64_t)(uintptr_t)objects;
	exec.buffer_count = 3;
	exec.batch_len = dwords * 4;
	exec.flags = ZIL_I915_EXEC_NO_RELOC; /* addresses are final: no relocations */
	exec.rsvd1 = ctx_id;                 /* the context to run in */
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec))
		return fail("GEM_EXECBUFFER2");

	/* EXECBUFFER2 returns once the batch completed; waiting costs nothing
	 * then, but a client that wants to be sure says so. */
	memset(&wait, 0, sizeof(wait));
	wait.bo_handle = target->handle;
	wait.timeout_ns = -1;
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_WAIT, &wait))
		return fail("GEM_WAIT");

	/* A fault would end the batch early and leave the markers unwritten. */
	if (*marker != MARKER || qword[0] != MARKER_LOW || qword[1] != MARKER_HIGH) {
		fprintf(stderr, "c_client: markers 0x%08x 0x%08x%08x, expected 0x%08x 0x%08x%08x\n",
		        *marker, qword[1], qword[0], MARKER, MARKER_HIGH, MARKER_LOW);
		return 1;
	}
	for (y = 0; y < HEIGHT; y++) {
		for (x = 0; x < WIDTH; x++) {
			int const inside = x >= X1 && x < X2 && y >= Y1 && y < Y2;
			if (pixels[y * WIDTH + x] != (inside ? COLOUR : 0))
				wrong++;
		}
	}
	if (wrong) {
		fprintf(stderr, "c_client: %u pixels are wrong\n", wrong);
		return 1;
	}
	printf("c_client: filled [%d, %d) x [%d, %d) in context %u, chained, marker 0x%08x, "
	       "qword 0x%08x%08x\n",
	       X1, X2, Y1, Y2, ctx_id, *marker, qword[1], qword[0]);
	return 0;
}

/* Sync objects are served without fences: a wait on one returns at once,
 * since every execution has completed when its request returns. */
static int sync_object(void)
{
	uint32_t handle = 0;

	if (zilSyncobjCreate(FD, 0, &handle))
		return fail("SYNCOBJ_CREATE");
	if (zilSyncobjWait(FD, &handle, 1, INT64_MAX, 0, NULL) < 0)
		return fail("SYNCOBJ_WAIT");
	if (zilSyncobjDestroy(FD, handle))
		return fail("SYNCOBJ_DESTROY");
	printf("c_client: sync object %u waited for and destroyed\n", handle);
	return 0;
}

int main(void)
{
	struct zil_i915_gem_context_create ctx;
	struct zil_i915_gem_context_destroy destroy;
	struct buffer target = {0, TARGET_ADDRESS, NULL};
	struct buffer batch = {0, BATCH_ADDRESS, NULL};
	struct buffer chained = {0, CHAINED_ADDRESS, NULL};
	int status;

	int const start = orvane_host_start();
	if (start != 0) {
		fprintf(stderr, "c_client: orvane_host_start failed: %s: %s\n", strerror(-start),
		        start_failure(start));
		return 1;
	}

	memset(&ctx, 0, sizeof(ctx));
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &ctx))
		return fail("GEM_CONTEXT_CREATE");

	status = create_and_map((uint64_t)PITCH * HEIGHT, &target.handle, &target.cpu);
	if (!status)
		status = create_and_map(4096, &batch.handle, &batch.cpu);
	if (!status)
		status = create_and_map(4096, &chained.handle, &chained.cpu);
	if (!status)
		status = run(ctx.ctx_id, &target, &batch, &chained);
	if (!status)
		status = sync_object();

	close_buffer(chained.handle);
	close_buffer(batch.handle);
	close_buffer(target.handle);
	memset(&destroy, 0, sizeof(destroy));
	destroy.ctx_id = ctx.ctx_id;
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy))
		status = fail("GEM_CONTEXT_DESTROY");
	return status;
}

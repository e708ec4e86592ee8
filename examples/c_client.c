/*
 * A GPU client of libzil in C: it starts the library, creates two buffers
 * (a render target and a batch), maps them for the CPU, builds a batch that
 * fills a rectangle with XY_COLOR_BLT and stores a marker with
 * MI_STORE_DATA_IMM, executes it in a context of its own, waits for it,
 * checks the pixels and the marker, and closes everything again.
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

/* Where the buffers live in the context's GPU address space: the client
 * chooses (soft pinning). */
#define TARGET_ADDRESS 0x100000000ull
#define BATCH_ADDRESS 0x200000000ull
/* The marker goes into the batch buffer, behind the commands. */
#define MARKER_OFFSET 2048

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

/* The batch: XY_COLOR_BLT, MI_STORE_DATA_IMM, MI_BATCH_BUFFER_END.
 * Returns the number of dwords. */
static unsigned build_batch(uint32_t *b)
{
	unsigned n = 0;
	uint64_t const marker = BATCH_ADDRESS + MARKER_OFFSET;

	b[n++] = 0x54300005;                       /* XY_COLOR_BLT, 6 dwords follow */
	b[n++] = 3u << 24 | 0xF0u << 16 | PITCH;   /* BR13: 32 bpp, fill, pitch */
	b[n++] = (uint32_t)Y1 << 16 | X1;          /* top left */
	b[n++] = (uint32_t)Y2 << 16 | X2;          /* bottom right, exclusive */
	b[n++] = (uint32_t)TARGET_ADDRESS;         /* destination, low dword */
	b[n++] = (uint32_t)(TARGET_ADDRESS >> 32); /* and high dword */
	b[n++] = COLOUR;

	b[n++] = 0x10000002; /* MI_STORE_DATA_IMM, one data dword */
	b[n++] = (uint32_t)marker;
	b[n++] = (uint32_t)(marker >> 32);
	b[n++] = MARKER;

	b[n++] = 0x05000000; /* MI_BATCH_BUFFER_END */
	return n;
}

static int run(uint32_t ctx_id, uint32_t target, uint32_t *pixels, uint32_t batch,
               uint32_t *commands)
{
	struct zil_i915_gem_exec_object2 objects[2];
	struct zil_i915_gem_execbuffer2 exec;
	struct zil_i915_gem_wait wait;
	unsigned const dwords = build_batch(commands);
	uint32_t const *marker = commands + MARKER_OFFSET / 4;
	unsigned x, y, wrong = 0;

	memset(pixels, 0, (size_t)PITCH * HEIGHT);

	/* Every buffer the batch touches is listed with the address at which
	 * it must be mapped; the batch is the last entry. */
	memset(objects, 0, sizeof(objects));
	objects[0].handle = target;
	objects[0].offset = TARGET_ADDRESS;
	objects[1].handle = batch;
	objects[1].offset = BATCH_ADDRESS;

	memset(&exec, 0, sizeof(exec));
	exec.buffers_ptr = (uint64_t)(uintptr_t)objects;
	exec.buffer_count = 2;
	exec.batch_len = dwords * 4;
	exec.flags = ZIL_I915_EXEC_NO_RELOC; /* addresses are final: no relocations */
	exec.rsvd1 = ctx_id;                 /* the context to run in */
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec))
		return fail("GEM_EXECBUFFER2");

	/* EXECBUFFER2 returns once the batch completed; waiting costs nothing
	 * then, but a client that wants to be sure says so. */
	memset(&wait, 0, sizeof(wait));
	wait.bo_handle = target;
	wait.timeout_ns = -1;
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_WAIT, &wait))
		return fail("GEM_WAIT");

	if (*marker != MARKER) {
		fprintf(stderr, "c_client: marker 0x%08x, expected 0x%08x\n", *marker, MARKER);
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
	printf("c_client: filled [%d, %d) x [%d, %d) in context %u, marker 0x%08x\n", X1, X2, Y1,
	       Y2, ctx_id, *marker);
	return 0;
}

int main(void)
{
	struct zil_i915_gem_context_create ctx;
	struct zil_i915_gem_context_destroy destroy;
	uint32_t target = 0, batch = 0;
	void *pixels = NULL, *commands = NULL;
	int status;

	int const start = orvane_host_start();
	if (start != 0) {
		fprintf(stderr, "c_client: orvane_host_start failed: %s\n", strerror(-start));
		return 1;
	}

	memset(&ctx, 0, sizeof(ctx));
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &ctx))
		return fail("GEM_CONTEXT_CREATE");

	status = create_and_map((uint64_t)PITCH * HEIGHT, &target, &pixels);
	if (!status)
		status = create_and_map(4096, &batch, &commands);
	if (!status)
		status = run(ctx.ctx_id, target, pixels, batch, commands);

	close_buffer(batch);
	close_buffer(target);
	memset(&destroy, 0, sizeof(destroy));
	destroy.ctx_id = ctx.ctx_id;
	if (zilIoctl(FD, ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy))
		status = fail("GEM_CONTEXT_DESTROY");
	return status;
}

/*
 * Probes whether a path can be written and encodes 32-bit pixels as an RGBA PNG with libpng.
 * write_png() owns the file, the row buffer and the libpng structures and lends them to encode(),
 * which makes the writing calls. A libpng error there jumps from on_error() back into encode(),
 * which answers false, while the message waits in a Failure held by write_png().
 */
#include "png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Draw
{

namespace
{

/* Where libpng's error handler leaves its message. */
struct Failure {
	char text[256];
};

void on_error(png_structp png, png_const_charp message)
{
	auto *failure = static_cast<Failure *>(png_get_error_ptr(png));
	std::snprintf(failure->text, sizeof(failure->text), "%s", message ? message : "error");
	// libpng requires that its error handler does not return; control resumes at the setjmp in
	// encode().
	std::longjmp(png_jmpbuf(png), 1);
}

// With no handler given, libpng would print its warnings to stderr itself.
void on_warning(png_structp, png_const_charp) {}

/* Runs libpng; it leaves through longjmp on error, so nothing here owns
 * resources: the row buffer and the file come from the caller. */
bool encode(png_structp png, png_infop info, std::FILE *file, void const *pixels, unsigned width,
            unsigned height, unsigned pitch, png_byte *row)
{
	if (setjmp(png_jmpbuf(png)))
		return false;

	png_init_io(png, file);
	png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
	             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	for (unsigned y = 0; y < height; y++) {
		auto const *src = reinterpret_cast<std::uint32_t const *>(
		        static_cast<char const *>(pixels) + std::size_t(y) * pitch);
		for (unsigned x = 0; x < width; x++) {
			// PNG wants the bytes in the order R, G, B, A: the pixel 0xFF78C8F0 becomes 78 C8 F0
			// FF.
			std::uint32_t p = src[x];
			row[x * 4 + 0] = png_byte(p >> 16);
			row[x * 4 + 1] = png_byte(p >> 8);
			row[x * 4 + 2] = png_byte(p);
			row[x * 4 + 3] = png_byte(p >> 24);
		}
		png_write_row(png, row);
	}
	png_write_end(png, nullptr);
	return true;
}

std::string cannot_open(std::string const &path, int error)
{
	return "cannot open '" + path + "': " + std::strerror(error);
}

} // namespace

std::string check_writable(std::string const &path)
{
	struct stat st;
	if (::stat(path.c_str(), &st) == 0) {
		if (S_ISDIR(st.st_mode))
			return cannot_open(path, EISDIR);
		return ::access(path.c_str(), W_OK) == 0 ? std::string() : cannot_open(path, errno);
	}
	// ENOENT also stands for a missing directory; the open below then fails and names the reason.
	if (errno != ENOENT)
		return cannot_open(path, errno);

	/* a file of our own that is gone again at once */
	int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
	if (fd < 0)
		return cannot_open(path, errno);
	::close(fd);
	::unlink(path.c_str());
	return std::string();
}

std::string write_png(std::string const &path, void const *pixels, unsigned width, unsigned height,
                      unsigned pitch)
{
	std::FILE *file = std::fopen(path.c_str(), "wb");
	if (!file)
		return cannot_open(path, errno);

	Failure failure{};
	std::vector<png_byte> row(std::size_t(width) * 4);
	png_structp png =
	        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
	png_infop info = png ? png_create_info_struct(png) : nullptr;

	std::string result;
	if (!png || !info)
		result = "libpng: out of memory";
	else if (!encode(png, info, file, pixels, width, height, pitch, row.data()))
		result = std::string("libpng: ") + failure.text;
	if (png)
		png_destroy_write_struct(&png, info ? &info : nullptr);

	// Buffered data may reach the disk only here, so a full disk can show up this late. An earlier
	// libpng error keeps precedence.
	if (std::fclose(file) != 0 && result.empty())
		result = "cannot write '" + path + "': " + std::strerror(errno);
	return result;
}

} // namespace Draw

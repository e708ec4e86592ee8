/* Capture of the standard error stream through a temporary file. */
#include "stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Zil::Test
{

// Points descriptor 2 at an unlinked temporary file and keeps the old target in _saved; _finish
// puts it back and loads the file into _text. A negative _saved means finished, so the destructor
// after text() does nothing.
Stderr_capture::Stderr_capture()
{
	char const *dir = std::getenv("TMPDIR");
	std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zil-stderr-XXXXXX";

	// Text buffered earlier must reach the old target before the switch.
	std::fflush(stderr);
	_file = mkstemp(path.data());
	if (_file < 0)
		throw std::runtime_error("cannot create the capture file");
	unlink(path.c_str());
	_saved = dup(STDERR_FILENO);
	if (_saved < 0 || dup2(_file, STDERR_FILENO) < 0)
		throw std::runtime_error("cannot redirect standard error");
}

Stderr_capture::~Stderr_capture()
{
	_finish();
}

void Stderr_capture::_finish()
{
	if (_saved < 0)
		return;
	std::fflush(stderr);
	dup2(_saved, STDERR_FILENO);
	close(_saved);
	_saved = -1;

	off_t end = lseek(_file, 0, SEEK_END);
	_text.assign(end > 0 ? static_cast<std::size_t>(end) : 0, '\0');
	// A short read yields empty text, not a partial one.
	if (end > 0 && pread(_file, _text.data(), _text.size(), 0) != end)
		_text.clear();
	close(_file);
	_file = -1;
}

std::string Stderr_capture::text()
{
	_finish();
	return _text;
}

} // namespace Zil::Test

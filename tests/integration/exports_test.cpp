// libzil.lib.so exports the C API, the backend entry points, devname_r and
// the host platform's C start (an unmangled C name), and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

/* Every symbol of the library, local ones too, demangled. */
std::vector<std::string> all_symbols()
{
	std::string command = std::string("nm -C ") + ZIL_LIBRARY_PATH;
	std::vector<std::string> symbols;
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe)
		return symbols;
	char line[4096];
	while (fgets(line, sizeof(line), pipe))
		symbols.emplace_back(line);
	pclose(pipe);
	return symbols;
}

std::set<std::string> exported_symbols()
{
	std::string command = std::string("nm -D --defined-only ") + ZIL_LIBRARY_PATH;
	std::set<std::string> symbols;
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe)
		return symbols;
	char line[512];
	while (fgets(line, sizeof(line), pipe)) {
		char type = 0;
		char name[400];
		unsigned long long value;
		if (sscanf(line, "%llx %c %399s", &value, &type, name) == 3)
			symbols.insert(name);
	}
	pclose(pipe);
	return symbols;
}

bool allowed(std::string const &symbol)
{
	static std::set<std::string> const entry_points = {
	        "orvane_ioctl",     "orvane_zilGetPciDevice", "zil_mmap",  "zil_munmap",
	        "zil_lseek",        "zil_unmap_ppgtt",        "devname_r", "_Z8zil_initv",
	        "orvane_host_start"};
	static std::regex const c_api("zil[A-Z][A-Za-z0-9_]*");
	return entry_points.count(symbol) || std::regex_match(symbol, c_api);
}

TEST(Exports, only_the_c_api_the_entry_points_and_devname_are_exported)
{
	auto symbols = exported_symbols();
	ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << ZIL_LIBRARY_PATH;
	for (auto const &symbol : symbols) {
		if (symbol.rfind("ZIL_", 0) == 0 || symbol.find('@') != std::string::npos)
			continue; /* version nodes */
		EXPECT_TRUE(allowed(symbol)) << symbol << " must not be exported";
	}
}

TEST(Exports, every_entry_point_is_exported)
{
	auto symbols = exported_symbols();
	for (char const *name :
	     {"orvane_ioctl", "zil_mmap", "zil_munmap", "zil_lseek", "zil_unmap_ppgtt",
	      "orvane_zilGetPciDevice", "devname_r", "_Z8zil_initv", "orvane_host_start",
	      "zilIoctl", "zilGetVersion", "zilModeGetResources", "zilHashCreate",
	      "zilRandomCreate", "zilSLCreate", "zilGetFormatModifierName"})
		EXPECT_TRUE(symbols.count(name)) << name << " is not exported";
}

/* The host's test APIs (the GPU's, the log's and the C library facade's)
 * are linked by tests and tools, never into the library. */
TEST(Exports, the_library_holds_none_of_the_test_apis)
{
	auto const symbols = all_symbols();
	ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << ZIL_LIBRARY_PATH;
	for (std::string const &symbol : symbols)
		for (char const *api : {"Test_gpu", "Test_log", "Test_libc"})
			EXPECT_EQ(symbol.find(api), std::string::npos) << symbol;
}

} // namespace

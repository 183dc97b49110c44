#pragma once
// Whether a file is a whole shared object for this machine, looked at before it is loaded. The
// loader maps each loadable segment by its place in the file and reads it only when it is
// first touched: a file that ends before one of them (an interrupted copy or update) loads
// "fine" and then takes the process down with SIGBUS at the first call into it.
#include <string>

namespace zk {

// Empty when the file at `path` is an ELF shared object of this program's class, byte order
// and machine whose program headers and loadable segments all lie inside the file, or when it
// cannot be read at all (the loader then says why). Otherwise a short text for the user that
// says what is wrong with it.
std::string SharedObjectProblem(const std::string& path);

}  // namespace zk

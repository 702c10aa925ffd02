#pragma once
// Stack traces of thrown exceptions, captured at the throw site by the __cxa_throw hook.
#include <typeinfo>
#include <vector>

#include <boost/stacktrace.hpp>

namespace kv {

// The frames captured when the object at address object (its most derived object) of the given
// type was thrown on this thread; false when none is remembered.
bool FindThrowTrace(const void* object, const std::type_info& type,
                    std::vector<boost::stacktrace::frame>& frames);

}  // namespace kv

#pragma once
// The demo database: two patients, a resting ECG and a stress test, built from the real recordings
// compiled into the program and stored piece by piece the way the live examination window stores a
// recording (ECG records of at most 2500 samples end to end, each with the power and pressures
// valid when it was saved, the whole heart-rate trend after every piece, the operator's markers).
#include <functional>
#include <string>

namespace kv::demo {

// Creates a new database at location and fills it; an existing database is refused (the engine's
// create fails). Every line of the summary goes to print.
void CreateDemoDatabase(const std::string& location, const std::function<void(const std::string&)>& print);

}  // namespace kv::demo

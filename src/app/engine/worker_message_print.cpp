// Records printed on a stream (readable test failures); kept apart from worker_message.cpp so
// that a program which only passes records around carries no stream code.
#include <ostream>

#include "app/engine/worker_message.h"

namespace orvelle::app {

std::ostream& operator<<(std::ostream& out, const LogMessage& m) { return out << describe(m); }
std::ostream& operator<<(std::ostream& out, const StepMessage& m) { return out << describe(m); }
std::ostream& operator<<(std::ostream& out, const DetailMessage& m) { return out << describe(m); }
std::ostream& operator<<(std::ostream& out, const ProgressMessage& m) { return out << describe(m); }
std::ostream& operator<<(std::ostream& out, const DoneMessage& m) { return out << describe(m); }
std::ostream& operator<<(std::ostream& out, const TestResultMessage& m) { return out << describe(m); }
std::ostream& operator<<(std::ostream& out, const CustomTestResultMessage& m) { return out << describe(m); }

}  // namespace orvelle::app

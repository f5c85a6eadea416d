// Sim controls of the single-instance guard's machine-wide objects: the
// running-instance marks and the receivers, shared by every process of the
// test (platform/sim/launch.h). A mark is given up when its process ends,
// however it ends, as a kernel object would be.
#pragma once

#include <string>
#include <vector>

namespace platform::sim {

// Faults, each used once by the next process that reaches the step; cleared
// by instance_faults_clear.
void fail_instance_mark();         // the mark cannot be made at all
void fail_instance_receiver();     // the receiver is never created
void instance_never_answers();     // the receiver takes messages and never answers
void instance_faults_clear();

bool instance_mark_held(const std::string& name);
bool instance_receiver_exists(const std::string& klass, const std::string& window);
// Senders waiting for a receiver's answer right now.
int handoffs_waiting();
// The names of the marks and receivers (window name) given up or destroyed,
// in order.
std::vector<std::string> instance_releases();
// How often a later launch let a receiver's process take the foreground.
int foreground_grants();

}  // namespace platform::sim

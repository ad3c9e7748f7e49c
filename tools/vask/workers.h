#pragma once
// The worker threads of vask's pools (the batch's containers, the pictures'
// writers, a sheet's compressors), started one way.
#include <functional>
#include <thread>
#include <vector>

namespace vask::cli {

// Starts up to `count` threads running `work` into `threads`. None of them
// takes the signals that end the command: those are taken on the main
// thread, which cleans up. A thread the system refuses means fewer of them,
// so the caller copes with any number from none up.
void StartWorkers(unsigned count, const std::function<void()>& work, std::vector<std::thread>& threads);

}  // namespace vask::cli

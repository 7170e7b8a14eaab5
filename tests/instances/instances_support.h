// What both many-instances tests drive their instances with.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/aeffect.h"

namespace instances_test {

// Runs tasks one at a time on a thread of its own, each call waiting for its
// task to finish: an instance's audio stays on one thread, as a host's does.
class Worker {
public:
    Worker() : thread([this] { loop(); }) {}
    ~Worker() {
        run(nullptr);
        thread.join();
    }
    void run(std::function<void()> fn) {
        std::unique_lock<std::mutex> lock(m);
        task = std::move(fn);
        pending = true;
        cv.notify_all();
        cv.wait(lock, [this] { return !pending; });
    }

private:
    void loop() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return pending; });
            if (!task) {
                pending = false;
                cv.notify_all();
                return;
            }
            task();
            pending = false;
            cv.notify_all();
        }
    }
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> task;
    bool pending = false;
    std::thread thread;
};

// Processes the script's block through the record and appends Lt, then Rt.
template <class Script>
void processBlock(vst::AEffect* e, const Script& s, int block, std::vector<float>& out) {
    const int n = s.blocks[block];
    std::vector<float> l(n), r(n), lt(n), rt(n);
    s.input(block, l, r);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {lt.data(), rt.data()};
    e->processReplacing(e, ins, outs, n);
    out.insert(out.end(), lt.begin(), lt.end());
    out.insert(out.end(), rt.begin(), rt.end());
}

}  // namespace instances_test

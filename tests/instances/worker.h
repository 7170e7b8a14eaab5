// Runs tasks one at a time on a thread of its own, each call waiting for its
// task to finish: an instance's audio stays on one thread, as a host's does.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace instances_test {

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

}  // namespace instances_test

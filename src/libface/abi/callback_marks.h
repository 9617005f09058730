// Which handles have a search callback running on this thread. A callback
// that searches or closes its own handle would wait for the lock its search
// holds, or free the index under it: those calls are refused instead.
#pragma once

struct EngineHandle;

namespace prask::libface {

bool isInCallback(const EngineHandle* handle);

// Marks the handle for the life of the object (an abiSearch call).
class CallbackMark {
public:
    explicit CallbackMark(const EngineHandle* handle);
    ~CallbackMark();
    CallbackMark(const CallbackMark&) = delete;
    CallbackMark& operator=(const CallbackMark&) = delete;

private:
    const EngineHandle* handle_;
};

}  // namespace prask::libface

#pragma once
// Points this program's import of one system function at a stand-in while the object lives, so
// a test can watch, in order, the calls the code under test makes to the real system, and make
// one of them fail.

namespace tabro::test {

class ImportHook {
public:
    // `module` as the program imports it (case does not matter), e.g. "winspool.drv". Throws
    // when the program does not import the function.
    ImportHook(const char* module, const char* function, void* stand_in);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    void* original() const { return original_; }

private:
    void** slot_;
    void* original_;
};

}  // namespace tabro::test

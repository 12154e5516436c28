// A model of another format opened straight from its file: `kxtool import` runs in a child
// process of this program (so a reader that crashes or hangs on a damaged file fails the import
// and not the command) into a temporary folder that goes when the command ends, also when it is
// ended by Ctrl-C, kill or a closed terminal. info, render and view open files this way.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace kxtool {

// A folder under the temporary directory, removed with everything in it when this goes.
struct TemporaryFolder {
    std::filesystem::path path;

    TemporaryFolder() = default;
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Makes the folder, named after `command`; false when it cannot be made.
    bool Make(const std::string& command);
};

// Ctrl-C, kill and a closed terminal, caught while this lives so that the command can end the
// way it does on its own (its temporary folder goes with it); RaiseEnd then ends the program by
// the signal, for the exit status to say how it ended. A running import is ended with the
// command. A signal the program was started with ignored (nohup) stays ignored.
class EndSignals {
  public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Whether an ending signal came.
    static bool Came();
    // The caught signals blocked; the mask before in `before`.
    void Block(sigset_t& before) const;
    // In a child about to run another program: each signal acts as it did before.
    void ResetInChild(const sigset_t& before) const;
    // Ends the program by the signal that came, if one did, as that signal would have ended it.
    void RaiseEnd();

  private:
    std::vector<int> caught;
};

// Whether a file of this kind (a lower-case extension) is imported before it is opened: every
// kind but the engine's own models (kv1, km3) and MD2, which the engine reads, and the engine's
// other files (a mesh, a motion, an image), which are not models of another format.
bool NeedsImport(const std::string& kind);

// Imports `input` into a new temporary folder in `folder`, its list of written files not shown
// and its cause of failure on stderr after "COMMAND: ". Gives the model to open (NAME.km3, or
// NAME.kv1 for a scene of morph targets), or empty when the import failed or an ending signal
// came meanwhile.
std::string ImportModel(const std::string& command, const std::filesystem::path& input,
                        TemporaryFolder& folder, const EndSignals& signals);

}  // namespace kxtool

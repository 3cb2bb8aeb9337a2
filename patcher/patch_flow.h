#pragma once
// The patch installer's flow (Tdelta_applyfrm's work) as a plain class: it
// applies the patch unpacked in its own folder (the patch folder) to the
// manager folder. Texts come from the patch's own system/language.lng.

#include <string>
#include <vector>

namespace dln::patcher {

// What the flow shows. Message boxes go through ShowMessageBox.
class PatchView {
public:
    virtual ~PatchView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    // False when the picture cannot be loaded.
    virtual bool LoadLogo(const std::string& file) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void ProcessEvents() = 0;
};

// A destination of the patch description with its leading macro ($mmp$,
// $windir$, $windesktop$, $winpersonal$, $winappdata$) replaced by its
// folder; the rest of the path is then lower case (the names are matched
// without regard to case when used). Without a macro the path is unchanged.
std::string ExpandPathMacros(const std::string& path);

// The folder of the running program file, ending with '/'.
std::string OwnProgramFolder();

class DeltaApplyFlow {
public:
    DeltaApplyFlow(PatchView& view, std::string patch_folder);

    // FormCreate; false when the program ends at once (wrong folder, or the
    // start failed with its message shown).
    bool FormCreate();
    // One PrepareTimer tick; true when the run is over and the program ends.
    bool PrepareTimerTimer();
    void ApplyPatch();

    static constexpr int kPrepareTicks = 5;

private:
    std::string Text(int number, const std::vector<std::string>& args = {}) const;
    std::string PatchIni() const;
    void RunProgram(const char* key) const;
    void CopyPatchFiles();
    void CopyPatchFile(int index, const std::string& mask);

    PatchView& view_;
    std::string folder_;
    std::string UpdateVersion;
    int position_ = 0;
};

} // namespace dln::patcher

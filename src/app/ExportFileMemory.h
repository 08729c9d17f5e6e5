#pragma once
// Which intermediate file belongs to which data set. An office exports one client after another; a single
// remembered file (Morvik.ini EXPORTFILE, which the tax-return product and older versions read) would be
// proposed, and replaced, for every client. Beside it the link settings keep, in a section of their own,
// the data set the remembered file was written for and the file of each data set written before, so that
// the wizard proposes each client's own file, and a name made from the data set for a client without one.
//
// An existing file is replaced only after a question that names the company whose figures it holds: the
// file's own header (BASIC/KOMONSAKINAME) says which.

#include <string>

namespace morvik {

struct TExportNameFacts;

// The section of Morvik.ini with the files per data set.
inline constexpr const char* ExportFilesSection = "RENKETUNOUZEI_G_FILES";

class TExportFileMemory {
public:
    // `linkSettingsFile` is the exporter's Morvik.ini.
    explicit TExportFileMemory(std::string linkSettingsFile);

    // The data set (its working folder) the remembered EXPORTFILE was written for; empty when not known
    // (the file was written by a version that did not record it).
    std::string LastDataSet() const;
    // The file written for the data set in `folder`; empty when none was.
    std::string FileOf(const std::string& folder) const;
    // A file written for the data set in `folder`: it becomes that data set's and the last one's. A path
    // the settings file's code page cannot hold is not kept (it would come back as another file).
    void Remember(const std::string& folder, const std::string& file);

private:
    int indexOf(const std::string& folder) const;
    std::string file_;
};

// The file to propose for the data set in `folder` (`facts` its code, name and period end; `company` its
// company name): its own file when one was written for it; the remembered file when that was written for
// this data set (or, when not recorded, for a company of this name, `rememberedCompany` being Morvik.ini
// KOMONSAKI); otherwise a name made from the data set in the remembered file's folder, or in
// `documentsDir` when no file is remembered.
std::string ProposedExportFile(const TExportFileMemory& memory, const std::string& folder,
                               const TExportNameFacts& facts, const std::string& company,
                               const std::string& rememberedFile, const std::string& rememberedCompany,
                               const std::string& documentsDir);

// The company name an intermediate file's header holds (BASIC/KOMONSAKINAME); empty when the file cannot be
// read or holds none.
std::string ExportFileCompany(const std::string& path);

// The question before an existing file is replaced, naming the company its header holds.
std::string ReplaceExportFileQuestion(const std::string& path, const std::string& company);

} // namespace morvik

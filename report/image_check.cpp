// Image checks on the engine's own file rules and readers, so that the CLI refuses exactly what a
// download would.
#include "report/image_check.h"

#include "engine/chain_list.h"
#include "engine/image_slot.h"
#include "engine/listed_image.h"
#include "engine/name_field.h"
#include "report/sha256.h"

namespace kestrel::cli {

namespace {

std::string Quoted(std::string_view path) {
    std::string quoted(1, '\'');
    quoted.append(path).push_back('\'');
    return quoted;
}

class ImageChecker {
public:
    explicit ImageChecker(const std::function<bool()>& stopRequested)
        : m_stopRequested(stopRequested) {}

    ImageCheck Check(const std::vector<std::string>& paths) {
        for (std::size_t slot = 0; slot < paths.size() && !m_check.interrupted; ++slot) {
            CheckedImage& image = m_check.images.emplace_back();
            image.slot = static_cast<int>(slot);
            image.kind = SlotFileKind(paths[slot]);
            if (const auto reason = CheckImage(paths[slot], image)) {
                m_check.refusal = std::string(ImageKindName(image.kind)) + " " +
                                  Quoted(paths[slot]) + ": " + *reason;
                break;
            }
        }
        return std::move(m_check);
    }

private:
    std::optional<std::string> CheckImage(const std::string& path, CheckedImage& image) {
        if (auto reason = ReadFacts(path, image.kind, image.file)) {
            return reason;
        }
        if (const auto warning = SlotNameWarning(path)) {
            m_check.warnings.push_back(std::string(ImageKindName(image.kind)) + " " + Quoted(path) +
                                       ": " + *warning);
        }
        if (image.kind == ImageKind::CHAIN_LIST && !m_check.interrupted) {
            return CheckChainList(image);
        }
        return std::nullopt;
    }

    // Opens the file as the download does and reads it through; the reason it cannot be used
    // when it cannot.
    std::optional<std::string> ReadFacts(const std::string& path, FileKind kind, FileFacts& facts) {
        facts.path = path;
        FileCheck check = CheckFile(path, kind);
        facts.size = check.size;
        if (!check.file) {
            return "cannot be opened: " + check.openFailure;
        }
        if (check.refusal) {
            return std::string(*check.refusal);
        }
        auto digest = Sha256Hex(*check.file, m_stopRequested);
        m_check.interrupted = !digest;
        facts.sha256 = std::move(digest).value_or(std::string());
        return std::nullopt;
    }

    // The names of the list and each image's facts; a BIN header the download would show a box
    // for becomes a warning, since the download goes on after it.
    std::optional<std::string> CheckChainList(CheckedImage& image) {
        const std::string& listPath = image.file.path;
        const ChainList list = ReadChainList(listPath);
        if (list.refusal) {
            return std::string(*list.refusal);
        }
        if (auto refusal = ChainListEndingRefusal(list.names, list.unended)) {
            return refusal;
        }
        for (std::size_t k = 0; k < list.names.size(); ++k) {
            const std::string& name = list.names[k];
            auto& [listedName, facts] = image.listed.emplace_back(name, FileFacts{});
            const ListedImage found = FindListedImage(listPath, name);
            if (found.refusal) {
                return "names " + Quoted(listedName) + ", which " + *found.refusal;
            }
            if (const auto reason = ReadFacts(found.path, FileKind::LISTED_IMAGE, facts)) {
                return "names " + Quoted(listedName) + ", which " + *reason +
                       (found.note ? " (" + *found.note + ")" : std::string());
            }
            if (m_check.interrupted) {
                return std::nullopt;
            }
            if (const auto refusal = list.headerRefusals[k]) {
                m_check.warnings.push_back("chain list " + Quoted(listPath) + ", image " +
                                           Quoted(name) + ": " + std::string(*refusal));
            }
        }
        return ListedImagesWalkRefusal(listPath, list.names);
    }

    const std::function<bool()>& m_stopRequested;
    ImageCheck m_check;
};

}  // namespace

std::string_view ImageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::PACKAGE:
            return "package";
        case ImageKind::CHAIN_LIST:
            return "chain list";
        case ImageKind::LISTED_IMAGE:
            return "listed image";
        case ImageKind::PLAIN:
            break;
    }
    return "plain";
}

ImageCheck CheckImages(const std::vector<std::string>& paths,
                       const std::function<bool()>& stopRequested) {
    return ImageChecker(stopRequested).Check(paths);
}

}  // namespace kestrel::cli

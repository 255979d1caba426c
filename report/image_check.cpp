// Image checks on the engine's own file rules and readers, so that the CLI refuses exactly what a
// download would.
#include "report/image_check.h"

#include "engine/chain_list.h"
#include "engine/expected.h"
#include "engine/image_slot.h"
#include "engine/listed_image.h"
#include "engine/messages.h"
#include "engine/name_field.h"
#include "report/sha256.h"

namespace kestrel::report {

namespace {

constexpr BenchText TEXT_CHANGED_WHILE_HASHED = {
    "해시를 위해 읽는 동안 바뀌었습니다(쓰기, 늘어남, 줄어듦, 교체 또는 삭제)",
    "changed while it was read for its hash (written, grown, shrunk, replaced or removed)"};

std::string Quoted(std::string_view path) {
    std::string quoted(1, '\'');
    quoted.append(path).push_back('\'');
    return quoted;
}

constexpr BenchText CANNOT_BE_OPENED = {"열 수 없습니다: ", "cannot be opened: "};
constexpr BenchText LISTED_NAME = {"적힌 이름 '{}': {}", "names '{}', which {}"};
constexpr BenchText LISTED_IMAGE_IN = {", 이미지 ", ", image "};

// How the operator is told a file's kind; the report's "kind" is ImageKindName, in any language.
BenchText SaidKind(ImageKind kind) {
    switch (kind) {
        case ImageKind::Package:
            return {"패키지", "package"};
        case ImageKind::ChainList:
            return {"chain 목록", "chain list"};
        case ImageKind::ListedImage:
            return {"목록의 이미지", "listed image"};
        case ImageKind::Plain:
            break;
    }
    return {"일반 이미지", "plain"};
}

// The kind and the file a refusal or a warning is about.
std::string FileSaid(ImageKind kind, std::string_view path) {
    std::string said(SaidKind(kind));
    said.append(" ").append(Quoted(path));
    return said;
}

// What a slot's refusal says: the kind, the file and the reason.
std::string SlotRefusal(const CheckedImage& image, std::string_view reason) {
    std::string refusal = FileSaid(image.kind, image.file.path);
    refusal.append(": ").append(reason);
    return refusal;
}

std::string CannotBeOpened(std::string_view whyNot) {
    std::string said(CANNOT_BE_OPENED);
    said.append(whyNot);
    return said;
}

std::string ListedRefusal(std::string_view name, std::string_view reason) {
    return Filled(LISTED_NAME, {name, reason});
}

// Every file the check opens is held from its first open, under the path it was opened by.
class HoldingSource final : public ImageSource {
public:
    explicit HoldingSource(HeldImages& held) : m_held(held) {}
    Expected<ImageFile, FileOpenFailure> Open(const std::string& path) const override {
        return m_held.OpenAndHold(path);
    }

private:
    // A reference, so that Open, const as the interface demands, can still add to the held files.
    HeldImages& m_held;
};

class ImageChecker {
public:
    ImageCheck Check(const std::vector<std::string>& paths) {
        for (std::size_t slot = 0; slot < paths.size(); ++slot) {
            CheckedImage& image = m_check.images.emplace_back();
            image.slot = static_cast<int>(slot);
            image.kind = SlotFileKind(paths[slot]);
            // Checked to the last slot, so that every file that must be mended is named at once.
            for (const std::string& reason : CheckImage(paths[slot], image)) {
                AddRefusal(SlotRefusal(image, reason));
            }
        }
        m_check.held = std::move(m_held);
        return std::move(m_check);
    }

private:
    // A line each: a line end in a file's name is shown as \x0A, as every byte a terminal obeys.
    void AddRefusal(const std::string& line) {
        if (m_check.refusal) {
            m_check.refusal->append("\n").append(ReadableBytes(line));
        } else {
            m_check.refusal = ReadableBytes(line);
        }
    }

    // Why the file cannot be used, one reason a line; none when it can.
    std::vector<std::string> CheckImage(const std::string& path, CheckedImage& image) {
        if (const auto read = ReadFacts(path, image.kind, image.file); !read) {
            return {read.error()};
        }
        const auto warn = [&](std::string_view warning) {
            m_check.warnings.push_back(FileSaid(image.kind, path).append(": ").append(warning));
        };
        if (const auto warning = SlotNameWarning(path)) {
            warn(*warning);
        }
        if (image.kind != ImageKind::ChainList &&
            EqualsIgnoringAsciiCase(GetBaseName(path), CHAIN_LIST_NAME)) {
            warn(TEXT_LIST_NAME_CASE);
        }
        if (image.kind == ImageKind::Plain && image.file.size == 0) {
            warn(TEXT_EMPTY_IMAGE);
        }
        if (image.kind == ImageKind::ChainList) {
            return CheckChainList(image);
        }
        return {};
    }

    // Opens and holds the file as the download opens it, and fills facts with what it can read;
    // the reason the file cannot be used when it cannot.
    Expected<void, std::string> ReadFacts(const std::string& path, FileKind kind,
                                          FileDigest& facts) {
        facts.path = path;
        const auto checked = CheckFile(path, kind, m_source);
        if (!checked) {
            const std::string whyNot = FileOpenFailureText(checked.error());
            if (!m_check.unopened) {
                m_check.unopened = UnopenedFile{path, whyNot};
            }
            return CannotBeOpened(whyNot);
        }
        const FileCheck& check = *checked;
        facts.size = check.file.Size();
        if (check.refusal) {
            return std::string(*check.refusal);
        }
        return {};
    }

    // The names of the list and each image's facts; a BIN header the download would show a box
    // for becomes a warning, since the download goes on after it. Every image it names that
    // cannot be used is a reason of its own.
    std::vector<std::string> CheckChainList(CheckedImage& image) {
        const std::string& listPath = image.file.path;
        const auto read = ReadChainList(listPath, m_source);
        if (!read) {
            std::string refusal(ChainListRefusalText(read.error()));
            if (read.error() == ChainListRefusal::Invalid) {
                refusal += " (" + std::string(TEXT_LIST_MARK_MISSING) + ")";
            }
            return {refusal};
        }
        const ChainList& list = *read;
        if (const auto ending = CheckChainListEnding(list.names, list.unended); !ending) {
            return {ending.error()};
        }
        std::vector<std::string> refusals;
        for (std::size_t k = 0; k < list.names.size(); ++k) {
            const std::string& name = list.names[k];
            auto& [listedName, facts] = image.listed.emplace_back(name, FileDigest{});
            // The download would open the list's own folder by it.
            if (name.empty()) {
                refusals.push_back(ListedRefusal(listedName, TEXT_LISTED_NAME_EMPTY));
                continue;
            }
            const ListedImage found = FindListedImage(listPath, name);
            if (found.refusal) {
                refusals.push_back(ListedRefusal(listedName, *found.refusal));
                continue;
            }
            if (const auto read = ReadFacts(found.path, FileKind::ListedImage, facts); !read) {
                refusals.push_back(ListedRefusal(listedName, read.error()) +
                                   (found.note ? " (" + *found.note + ")" : std::string()));
                continue;
            }
            if (const auto refusal = list.headerRefusals[k]) {
                m_check.warnings.push_back(FileSaid(ImageKind::ChainList, listPath)
                                               .append(LISTED_IMAGE_IN)
                                               .append(Quoted(name))
                                               .append(": ")
                                               .append(BinHeaderRefusalText(*refusal)));
            }
        }
        if (refusals.empty()) {
            if (const auto walk = CheckListedImagesWalk(listPath, list.names, m_source); !walk) {
                refusals.push_back(walk.error());
            }
        }
        return refusals;
    }

    ImageCheck m_check;
    // Must stay declared before m_source, which binds to the object behind this pointer while the
    // members are initialised in order. Moving the pointer out later leaves that object where it
    // is.
    std::shared_ptr<HeldImages> m_held = std::make_shared<HeldImages>();
    const HoldingSource m_source{*m_held};
};

// The digest of the held file into facts; the reason it cannot be had. Done without a digest when
// interrupted is set.
Expected<void, std::string> HashFile(const HeldImages& held, FileDigest& facts,
                                     const std::function<bool()>& stopRequested,
                                     bool& interrupted) {
    auto file = held.Open(facts.path);
    if (!file) {
        return CannotBeOpened(FileOpenFailureText(file.error()));
    }
    auto digest = Sha256Hex(*file, stopRequested);
    interrupted = !digest;
    if (!digest) {
        return {};
    }
    if (file->IsChanged()) {
        return std::string(TEXT_CHANGED_WHILE_HASHED);
    }
    // A file touched later, its bytes the same, is no change: its digest tells them apart.
    file->CheckBytesWith([digest = *digest](ImageFile& reader) {
        return Sha256Hex(reader, [] { return false; }) == digest;
    });
    facts.sha256 = std::move(*digest);
    return {};
}

}  // namespace

std::string_view ImageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::Package:
            return "package";
        case ImageKind::ChainList:
            return "chain list";
        case ImageKind::ListedImage:
            return "listed image";
        case ImageKind::Plain:
            break;
    }
    return "plain";
}

ImageCheck HoldCheckedImages(const std::vector<std::string>& paths) {
    return ImageChecker().Check(paths);
}

void HashHeldImages(ImageCheck& check, const std::function<bool()>& stopRequested) {
    for (CheckedImage& image : check.images) {
        if (const auto hashed = HashFile(*check.held, image.file, stopRequested, check.interrupted);
            !hashed) {
            check.refusal = SlotRefusal(image, hashed.error());
            return;
        }
        for (auto& [name, facts] : image.listed) {
            if (check.interrupted) {
                return;
            }
            if (const auto hashed = HashFile(*check.held, facts, stopRequested, check.interrupted);
                !hashed) {
                check.refusal = SlotRefusal(image, ListedRefusal(name, hashed.error()));
                return;
            }
        }
        if (check.interrupted) {
            return;
        }
    }
}

ImageCheck CheckImages(const std::vector<std::string>& paths,
                       const std::function<bool()>& stopRequested) {
    ImageCheck check = HoldCheckedImages(paths);
    if (!check.refusal) {
        HashHeldImages(check, stopRequested);
    }
    return check;
}

}  // namespace kestrel::report

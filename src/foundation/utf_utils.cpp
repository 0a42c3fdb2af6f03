#include "foundation/utf_utils.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <gsl/narrow>

namespace UtfUtils {
namespace {

QTextBoundaryFinder graphemeFinder(std::u16string_view text)
{
    return QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(text.data()),
                               static_cast<qsizetype>(text.size()));
}

} // namespace

std::string toUtf8(std::u16string_view text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const auto length = gsl::narrow<qsizetype>(text.size());
    std::string result(static_cast<std::size_t>(encoder.requiredSpace(length)), '\0');
    char* end = encoder.appendToBuffer(result.data(), QStringView(text.data(), length));
    result.resize(static_cast<std::size_t>(end - result.data()));
    return result;
}

std::u16string toUtf16(std::string_view text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const auto length = gsl::narrow<qsizetype>(text.size());
    std::u16string result(static_cast<std::size_t>(decoder.requiredSpace(length)), u'\0');
    QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(result.data()), QByteArrayView(text.data(), length));
    result.resize(static_cast<std::size_t>(end - reinterpret_cast<QChar*>(result.data())));
    return result;
}

std::size_t getFirstGraphemesBound(std::u16string_view text, std::size_t count)
{
    if (count >= text.size()) {
        return text.size();
    }
    auto finder = graphemeFinder(text);
    for (std::size_t passed = 0; passed < count; ++passed) {
        if (finder.toNextBoundary() < 0) {
            return text.size();
        }
    }
    return static_cast<std::size_t>(finder.position());
}

void splitText(std::u16string_view text, std::size_t maxLength, const std::function<void(std::u16string_view)>& chunkCallback)
{
    if (text.empty()) {
        return;
    }
    auto finder = graphemeFinder(text);
    std::size_t chunkStart = 0;
    std::size_t previous = 0;
    // The finder starts at position 0, which is the first boundary.
    for (qsizetype boundary = finder.position(); boundary >= 0; boundary = finder.toNextBoundary()) {
        const auto position = static_cast<std::size_t>(boundary);
        if (position - chunkStart > maxLength) {
            chunkCallback(text.substr(chunkStart, previous - chunkStart));
            chunkStart = previous;
        }
        previous = position;
    }
    if (chunkStart < text.size()) {
        chunkCallback(text.substr(chunkStart));
    }
}

} // namespace UtfUtils

#include "NotesFixture.h"
#include <iostream>
namespace fer::test {
class DumpTest : public NotesTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, DumpTest, ::testing::Values(Backend::SQLite), backendName);
TEST_P(DumpTest, All) {
    FER_NOTES_COMPANY("001", "2004");
    const QString y = qEnvironmentVariable("DUMP_YEAR", "2004");
    g_Annc = y;
    for (int q = 1; q <= 20; ++q) {
        prompts->clear();
        if (q == 16) slctAnswers << QStringLiteral("31/12/2006");
        if (q == 19) slctAnswers << QStringLiteral("LS/2005/0001");
        const bool ok = ElabQuad(qint16(q));
        std::cout << "=== quadro " << q << " ok=" << ok << "\n";
        for (const PromptRequest& r : prompts->requests())
            std::cout << "  ? [" << r.title.toStdString() << "] " << r.text.toStdString() << "\n";
        for (const QString& t : titles(q)) std::cout << "  T " << t.toStdString() << "\n";
        for (const QString& r : section(q)) std::cout << "  " << r.toStdString() << "\n";
    }
}
}

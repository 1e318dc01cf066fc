/*
 * Prints the prompts, titles and rows that ElabQuad gives for one section, for a person to read;
 * it checks no figures and is skipped unless DUMP_Q holds the section's number.
 */
#include "NotesFixture.h"
#include <iostream>
namespace fer::test {
class DumpTest : public NotesTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, DumpTest, ::testing::Values(Backend::SQLite), backendName);
TEST_P(DumpTest, All) {
    if (qEnvironmentVariableIsEmpty("DUMP_Q")) GTEST_SKIP();
    FER_NOTES_COMPANY("001", "2004");
    g_Annc = qEnvironmentVariable("DUMP_YEAR", "2004");
    const int q = qEnvironmentVariable("DUMP_Q").toInt();
    // DUMP_A is a comma-separated list of numeric answers, queued in order.
    for (const QString& a : qEnvironmentVariable("DUMP_A").split(',', Qt::SkipEmptyParts)) prompts->answer(MsgAnswer(a.toInt()));
    const bool ok = ElabQuad(qint16(q));
    std::cout << "=== quadro " << q << " ok=" << ok << "\n";
    for (const PromptRequest& r : prompts->requests())
        std::cout << "  ? [" << r.title.toStdString() << "] " << r.text.toStdString() << "\n";
    for (const QString& t : titles(q)) std::cout << "  T " << t.toStdString() << "\n";
    // Quoted with a comma, ready for a QStringList.
    for (const QString& r : section(q)) std::cout << "  \"" << r.toStdString() << "\",\n";
}
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

struct Ownership {
    const char* symbol;
    bool belongs;
};

void PrintTo(const Ownership& ownership, std::ostream* out)
{
    *out << ownership.symbol << (ownership.belongs ? " belongs" : " is foreign");
}

// libcalls' and libdesktopkit's interfaces; the cases below are symbols that their objects define,
// mangled as the linker sees them.
const Interface kCalls{{"Calls", "OvTypes", "AppSettings"}, {"calls_*"}};
const Interface kDesktop{{"Utilities"}, {"desktopkit_*"}};

class CallsOwnership : public ::testing::TestWithParam<Ownership> {};
class DesktopOwnership : public ::testing::TestWithParam<Ownership> {};

TEST_P(CallsOwnership, FollowsTheNamespaceOfTheName) { EXPECT_EQ(belongsTo(GetParam().symbol, kCalls), GetParam().belongs); }

TEST_P(DesktopOwnership, FollowsTheNamespaceOfTheName) { EXPECT_EQ(belongsTo(GetParam().symbol, kDesktop), GetParam().belongs); }

INSTANTIATE_TEST_SUITE_P(
    Symbols, CallsOwnership,
    ::testing::Values(Ownership{"calls_library_version", true}, Ownership{"desktopkit_library_version", false},
                      Ownership{"_ZN7OvTypes20extractIdsFromStringESt17basic_string_viewIcSt11char_traitsIcEES3_", true},
                      Ownership{"_ZTIN5Calls11IAuthorizerE", true},
                      // A standard container of the library's own type is still the standard library's.
                      Ownership{"_ZNKSt10_HashtableIN7OvTypes9ContactIdESt4pairIKS1_mESaIS4_ENSt8__detail10_Select1stESt8equal_"
                                "toIS1_ESt4hashIS1_ENS6_18_Mod_range_hashingENS6_20_Default_ranged_hashENS6_20_Prime_rehash_"
                                "policyENS6_17_Hashtable_traitsILb0ELb0ELb1EEEE4findERS3_",
                                false},
                      Ownership{"_ZN5boost9exceptionD2Ev", false},
                      // A namespace whose name only starts like the library's.
                      Ownership{"_ZN9CallsTest3runEv", false}, Ownership{"_Zbroken", false}, Ownership{"_edata", true}));

INSTANTIATE_TEST_SUITE_P(Symbols, DesktopOwnership,
                         ::testing::Values(Ownership{"_ZTVN9Utilities10IUrlOpenerE", true},
                                           Ownership{"_ZTSN9Utilities11ScreenSaver15AbstractHandlerE", true},
                                           Ownership{"_ZThn16_N9Utilities20WindowOverlapWatcher4stopEv", true},
                                           Ownership{"_ZTVN6spdlog5sinks4sinkE", false},
                                           Ownership{"_ZTISt19_Sp_make_shared_tag", false},
                                           Ownership{"_ZTISt23_Sp_counted_ptr_inplaceIN6spdlog6loggerESaIvELN9__gnu_cxx12_Lock_"
                                                     "policyE2EE",
                                                     false}));

class LibraryExports : public ::testing::TestWithParam<Deliverable> {};

TEST_P(LibraryExports, OnlyItsOwnInterface)
{
    const Deliverable& library = GetParam();
    const Interface interface {
        splitList(library.namespaces), splitList(library.cNames)
    };
    const std::vector<std::string> symbols = definedDynamicSymbols(library.file);

    std::string foreign;
    for (const std::string& symbol : symbols) {
        if (!belongsTo(symbol, interface)) {
            const std::string name = demangle(symbol);
            foreign += "\n  " + (name.empty() ? symbol : name);
        }
    }
    EXPECT_TRUE(foreign.empty()) << library.file << " exports names outside its namespaces (" << library.namespaces
                                 << ") and C names (" << library.cNames << "):" << foreign;
    // A loader asks for the library's build before anything else.
    EXPECT_THAT(symbols, ::testing::Contains(library.output + "_library_version"));
}

INSTANTIATE_TEST_SUITE_P(Shipped, LibraryExports, ::testing::ValuesIn(deliverables()),
                         [](const ::testing::TestParamInfo<Deliverable>& info) { return info.param.target; });

} // namespace

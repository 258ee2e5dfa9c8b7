/*
 * Checks the settings object apart from any file: its values right after construction, the choice
 * of listener by type, and the handing over of load and save to whatever storage is attached. A
 * small counting storage stands in for the real one and returns a fixed result. The last test
 * covers the TCP listener settings alone, with their constructor and peer map.
 */
#include "bridge/config/Configuration.h"

#include <gtest/gtest.h>

#include <memory>

#include "bridge/config/ListenerConfig.h"

using zelvo::config::Configuration;
using zelvo::config::EmailConfig;
using zelvo::config::IConfigStorage;
using zelvo::config::ListenerConfig;
using zelvo::config::PathsConfig;
using zelvo::config::PrinterSeqConfig;
using zelvo::config::TcpListenerConfig;
using zelvo::config::UserAccount;
using zelvo::config::VatRates;

namespace zelvo {
namespace {

// Answers every call with the result given at construction and counts the calls. Load writes a
// marker into lang even when it reports failure, which proves that the caller's own object was
// passed in.
class CountingStorage final : public IConfigStorage {
  public:
    explicit CountingStorage(bool result) : result(result) {}
    bool save(const Configuration&) override {
        ++saves;
        return result;
    }
    bool load(Configuration& config) override {
        ++loads;
        config.lang = "XX";
        return result;
    }
    bool result;
    int saves = 0;
    int loads = 0;
};

TEST(ConfigurationTest, FreshObjectHoldsConstructorValuesNotLoadDefaults) {
    // Nothing has been loaded, so even members with a nonzero load default, such as outWidth with
    // 40, are still zero or empty. The TCP listener differs: its constructor already sets port
    // 12000 and a disconnect time of 300.
    Configuration c;
    EXPECT_FALSE(c.storage);
    EXPECT_TRUE(c.lang.empty());
    EXPECT_TRUE(c.sumStr.empty());
    EXPECT_TRUE(c.tenders[0].empty());
    EXPECT_EQ(c.outWidth, 0);
    EXPECT_EQ(c.vatRates, (VatRates{0, 0, 0, 0, 0}));
    EXPECT_FALSE(c.deleteInfo);
    EXPECT_FALSE(c.test);
    EXPECT_EQ(c.appDelay, 0);
    EXPECT_EQ(c.userAccounts[0], UserAccount{});
    EXPECT_EQ(c.emailConfig, EmailConfig{});
    EXPECT_EQ(c.pathsConfig, PathsConfig{});
    EXPECT_EQ(c.printerSeqConfig, PrinterSeqConfig{});

    const TcpListenerConfig& tcp = c.tcpListenerConfig;
    EXPECT_EQ(tcp.getAddress(), "0.0.0.0");
    EXPECT_EQ(tcp.getTcpPort(), 12000);
    EXPECT_EQ(tcp.getTcpDisconnectTime(), 300);
    EXPECT_EQ(tcp.getTcpReadTimeout(), 0);
    EXPECT_FALSE(tcp.getTcpFiltering());
    EXPECT_TRUE(tcp.getPeers().empty());
    EXPECT_TRUE(tcp.tcpWelcomeMsg);
    EXPECT_EQ(c.timerListenerConfig.interval, 0);
    EXPECT_TRUE(c.timerListenerConfig.prefix.empty());
}

TEST(ConfigurationTest, ListenerConfigFollowsListenerType) {
    Configuration c;
    // The result points into the Configuration and is valid only as long as that object. Types
    // other than 0 and 1 give a null pointer, which callers have to expect.
    struct Case {
        int type;
        ListenerConfig* expected;
    } const cases[] = {{0, &c.timerListenerConfig}, {1, &c.tcpListenerConfig}, {2, nullptr}, {-1, nullptr}};
    for (const auto& k : cases) {
        c.listenerType = k.type;
        EXPECT_EQ(c.getListenerConfig(), k.expected) << k.type;
        EXPECT_EQ(c.getListenerConfig(), k.expected) << "same on every call, type " << k.type;
    }
    c.listenerType = 1;
    EXPECT_NE(dynamic_cast<TcpListenerConfig*>(c.getListenerConfig()), nullptr);
}

TEST(ConfigurationTest, WithoutStorageNothingLoadsOrSaves) {
    Configuration c;
    // A value set beforehand shows that a load without storage leaves the object untouched.
    c.lang = "EN";
    EXPECT_FALSE(c.load());
    EXPECT_FALSE(c.save());
    EXPECT_EQ(c.lang, "EN");
}

TEST(ConfigurationTest, LoadAndSaveGoToTheCurrentStorageAndPassItsResult) {
    Configuration c;
    auto first = std::make_shared<CountingStorage>(true);
    // Watches the storage without owning it. Once the local pointer is reset, the Configuration is
    // the sole owner, so assigning another storage must destroy the first.
    std::weak_ptr<CountingStorage> firstAlive = first;
    c.storage = first;
    EXPECT_TRUE(c.load());
    EXPECT_EQ(c.lang, "XX");
    first.reset();

    auto second = std::make_shared<CountingStorage>(false);
    c.storage = second;
    EXPECT_TRUE(firstAlive.expired());  // the old storage is released on assignment
    EXPECT_FALSE(c.save());             // a failed write reaches the caller
    EXPECT_FALSE(c.load());
    // Exactly one call each: a failed result is passed on without a second try.
    EXPECT_EQ(second->saves, 1);
    EXPECT_EQ(second->loads, 1);
}

TEST(TcpListenerConfigTest, AddPeerKeepsTheFirstFlag) {
    TcpListenerConfig tcp("10.0.0.1", 1234, 5, true);
    EXPECT_EQ(tcp.getAddress(), "10.0.0.1");
    EXPECT_EQ(tcp.getTcpPort(), 1234);
    EXPECT_EQ(tcp.getTcpDisconnectTime(), 5);
    EXPECT_TRUE(tcp.getTcpFiltering());
    EXPECT_EQ(tcp.getTcpReadTimeout(), 0);

    tcp.addPeer("192.168.1.2", false);
    tcp.addPeer("192.168.1.2", true);
    tcp.addPeer("10.1.1.1", true);
    const TcpListenerConfig::PeerMap expected = {{"10.1.1.1", true}, {"192.168.1.2", false}};
    EXPECT_EQ(tcp.getPeers(), expected);

    tcp.peers().clear();
    EXPECT_TRUE(tcp.getPeers().empty());
}

}  // namespace
}  // namespace zelvo

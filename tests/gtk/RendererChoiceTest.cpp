/*
 * Pins two decisions: whether a display's name means a server on this machine, and whether a
 * display's traits call for software rendering. The traits are given as plain values, so the tests
 * need no running display server.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/RendererChoice.h"

using lumard::gtk::isLocalDisplayName;
using lumard::gtk::rendersInSoftware;
using lumard::gtk::XDisplayTraits;

TEST(RendererChoice, OnlyLocalSocketsCanRenderDirectly) {
  const struct {
    std::string name;
    bool local;
  } cases[] = {
      {":0", true},
      {":1.0", true},
      {"unix:0", true},
      {"/tmp/.X11-unix/X0", true},
      {"/private/tmp/com.example.launchd/org.xquartz:0", true},
      {"localhost:10.0", false},  // forwarded over ssh
      {"otherhost:0", false},
      {"127.0.0.1:0", false},
      {"", false},
      {"unix:", false},
  };
  // A socket path before the colon counts as local, but a host name doesn't, not even localhost.
  for (const auto& c : cases) EXPECT_EQ(isLocalDisplayName(c.name), c.local) << '"' << c.name << '"';
}

TEST(RendererChoice, SoftwareUnlessALocalServerOffersDirectRendering) {
  EXPECT_FALSE(rendersInSoftware({.local = true, .directRendering = true}));
  EXPECT_TRUE(rendersInSoftware({.local = true, .directRendering = false}));   // a virtual frame buffer
  EXPECT_TRUE(rendersInSoftware({.local = false, .directRendering = true}));   // a remote desktop's GPU
  EXPECT_TRUE(rendersInSoftware({.local = false, .directRendering = false}));
}

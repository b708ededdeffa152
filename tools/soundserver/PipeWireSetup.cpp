/*
 * Produces the texts of three configuration files as UTF-8 bytes, and the name one of them must be
 * saved under. Nothing is written or started here: PrivateSoundServer stores the texts in its
 * folder and passes them to the daemons. The texts and that class must agree on socket names,
 * since it waits for the sockets these settings create. Values are inserted without quoting or
 * escaping, so callers must pass plain names and addresses.
 */
#include "PipeWireSetup.h"

// Fills one template with the sink's name, rate and channel layout. The null sink is created by
// the daemon itself as it starts, so it needs no client to load it.
QByteArray PipeWireSetup::daemonConfig(const QString &sinkName, int rate, int channels)
{
    // The sink keeps the channels unnamed beyond stereo (AUX0…), so any channel count maps one to one.
    QString positions;
    // One channel gives "MONO", two give "FL FR", and four give "AUX0 AUX1 AUX2 AUX3 ", whose
    // trailing space is trimmed below. The number of positions has to match audio.channels.
    if (channels == 1)
        positions = QStringLiteral("MONO");
    else if (channels == 2)
        positions = QStringLiteral("FL FR");
    else
        for (int c = 0; c < channels; ++c)
            positions += QStringLiteral("AUX%1 ").arg(c);
    // The rate goes in three places: the graph's default, its only allowed rate and the sink's
    // own, so the graph has no other rate to switch to. The name pipewire-0 is also the name of
    // the socket that startPipeWire() waits for. Each arg() call replaces the lowest marker left,
    // so the calls must stay in the order %1 to %4, and a sink name containing such a marker would
    // be altered by the later calls.
    return QStringLiteral("context.properties = {\n"
                          "    core.daemon = true\n"
                          "    core.name = pipewire-0\n"
                          "    support.dbus = false\n"
                          "    default.clock.rate = %2\n"
                          "    default.clock.allowed-rates = [ %2 ]\n"
                          "}\n"
                          "context.spa-libs = {\n"
                          "    audio.convert.* = audioconvert/libspa-audioconvert\n"
                          "    support.*       = support/libspa-support\n"
                          "}\n"
                          "context.modules = [\n"
                          "    { name = libpipewire-module-protocol-native }\n"
                          "    { name = libpipewire-module-metadata }\n"
                          "    { name = libpipewire-module-spa-node-factory }\n"
                          "    { name = libpipewire-module-client-node }\n"
                          "    { name = libpipewire-module-client-device }\n"
                          "    { name = libpipewire-module-access args = { } }\n"
                          "    { name = libpipewire-module-adapter }\n"
                          "    { name = libpipewire-module-link-factory }\n"
                          "    { name = libpipewire-module-session-manager }\n"
                          "]\n"
                          "context.objects = [\n"
                          "    { factory = adapter\n"
                          "        args = {\n"
                          "            factory.name     = support.null-audio-sink\n"
                          "            node.name        = %1\n"
                          "            node.description = \"%1\"\n"
                          "            media.class      = Audio/Sink\n"
                          "            audio.rate       = %2\n"
                          "            audio.channels   = %3\n"
                          "            audio.position   = [ %4 ]\n"
                          "            object.linger    = true\n"
                          "            monitor.channel-volumes = true\n"
                          "        }\n"
                          "    }\n"
                          "]\n")
        .arg(sinkName)
        .arg(rate)
        .arg(channels)
        .arg(positions.trimmed())
        .toUtf8();
}

// Nothing varies here, so the text is a constant. The Lua module heads the component list because
// the config/lua entries after it depend on that engine.
QByteArray PipeWireSetup::sessionManagerConfig()
{
    return QByteArrayLiteral("context.properties = {\n"
                             "  log.level = 2\n"
                             "  wireplumber.script-engine = lua-scripting\n"
                             "}\n"
                             "context.spa-libs = {\n"
                             "  audio.convert.* = audioconvert/libspa-audioconvert\n"
                             "  support.*       = support/libspa-support\n"
                             "}\n"
                             "context.modules = [\n"
                             "  { name = libpipewire-module-protocol-native }\n"
                             "  { name = libpipewire-module-client-node }\n"
                             "  { name = libpipewire-module-client-device }\n"
                             "  { name = libpipewire-module-adapter }\n"
                             "  { name = libpipewire-module-metadata }\n"
                             "  { name = libpipewire-module-session-manager }\n"
                             "]\n"
                             "wireplumber.components = [\n"
                             "  { name = libwireplumber-module-lua-scripting, type = module }\n"
                             "  { name = main.lua, type = config/lua }\n"
                             "  { name = policy.lua, type = config/lua }\n"
                             "]\n");
}

// Serves both as the file's name on disk and as the argument of --config-file, so the two cannot
// drift apart.
QString PipeWireSetup::sessionManagerConfigName()
{
    return QStringLiteral("quorl-test.conf");
}

// The address lands inside an XML element, so characters such as & or < would break the file.
// EXTERNAL identifies a client by the credentials of its connection. The policy then lets it send
// to any destination, receive messages meant for others and own any name.
QByteArray PipeWireSetup::busConfig(const QString &address)
{
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>%1</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n")
        .arg(address)
        .toUtf8();
}

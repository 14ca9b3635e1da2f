#include "server/ServerOptions.h"

#include "server/InstanceName.h"
#include "server/bus/RedisAddress.h"

#include <asio/ip/address.hpp>

#include <charconv>

namespace {

bool ParsePort(const std::string& text, uint16_t& port) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

// ADDRESS:PORT, an IPv6 address in brackets: 127.0.0.1:9100, [::1]:9100.
bool ParseAddressAndPort(const std::string& text, std::string& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || !ParsePort(text.substr(colon + 1), port)) return false;
    address = text.substr(0, colon);
    if (address.front() == '[') {
        if (address.size() < 3 || address.back() != ']') return false;
        address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string::npos) {
        return false; // an IPv6 address without brackets is ambiguous
    }
    return true;
}

} // namespace

std::string ServerUsage() {
    return "Usage: vantaro-server [options]\n"
           "Runs a Vantaro server: a lobby, tables to sit at or watch, and matches decided here.\n"
           "\n"
           "  --port N            listen on port N (default 47018)\n"
           "  --listen ADDRESS    listen on this address only (default: every address)\n"
           "  --data DIR          keep the database and the certificate in DIR (default: .)\n"
           "  --database URL      use PostgreSQL: postgresql://USER[:PASSWORD]@HOST[:PORT]/DB\n"
           "                      (default: an SQLite file in the data folder)\n"
           "  --cert FILE         the server's certificate (PEM), with --key\n"
           "  --key FILE          its private key (PEM), with --cert\n"
           "                      (default: a self-signed pair made in the data folder)\n"
           "  --instance NAME     this server's name among servers sharing a database; it resumes\n"
           "                      only its own matches (default: a name made on first start and\n"
           "                      kept in DIR/instance)\n"
           "  --metrics ADDRESS:PORT  serve figures for Prometheus (GET /metrics) and a health\n"
           "                      check (GET /health) over plain HTTP on this address, e.g.\n"
           "                      127.0.0.1:9100 or [::1]:9100 (default: not served)\n"
           "  --config FILE       read the settings from FILE (TOML; default: /etc/vantaro-server.conf\n"
           "                      when it exists); SIGHUP reads it again\n"
           "  --proxy-from ADDRESS[,ADDRESS...]\n"
           "                      connections from these addresses (a TCP front such as HAProxy\n"
           "                      with send-proxy-v2) begin with a PROXY protocol v2 header that\n"
           "                      names the client, whose address then counts for every limit\n"
           "  --redis redis://HOST[:PORT][/DB]\n"
           "                      share one lobby with every server on this Redis and database\n"
           "                      number (default: this server's lobby alone)\n"
           "  --help              show this and exit\n";
}

TServerOptionsResult ParseServerOptions(const std::vector<std::string>& arguments) {
    TServerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") {
            if (value) return {std::nullopt, "--help takes no value"};
            options.Help = true;
            continue;
        }
        std::string* target = nullptr;
        if (name == "--listen")
            target = &options.ListenAddress;
        else if (name == "--data")
            target = &options.DataFolder;
        else if (name == "--database")
            target = &options.DatabaseUrl;
        else if (name == "--cert")
            target = &options.CertificateFile;
        else if (name == "--key")
            target = &options.KeyFile;
        else if (name == "--instance")
            target = &options.Instance;
        else if (name == "--config")
            target = &options.ConfigFile;
        else if (name == "--redis")
            target = &options.RedisUrl;
        else if (name != "--port" && name != "--metrics" && name != "--proxy-from")
            return {std::nullopt, "unknown option '" + name + "' (see --help)"};
        if (!value) {
            if (i + 1 >= arguments.size()) return {std::nullopt, name + " needs a value"};
            value = arguments[++i];
        }
        if (value->empty()) return {std::nullopt, name + " needs a value"};
        if (name == "--port") {
            if (!ParsePort(*value, options.Port))
                return {std::nullopt, "--port takes a number from 0 to 65535, not '" + *value + "'"};
        } else if (name == "--proxy-from") {
            for (size_t from = 0; from <= value->size();) {
                const size_t comma = std::min(value->find(',', from), value->size());
                const std::string address = value->substr(from, comma - from);
                asio::error_code error;
                asio::ip::make_address(address, error);
                if (error)
                    return {std::nullopt,
                            "--proxy-from takes IP addresses separated by commas, not '" + address + "'"};
                options.ProxyFrom.push_back(address);
                from = comma + 1;
            }
        } else if (name == "--metrics") {
            if (!ParseAddressAndPort(*value, options.MetricsAddress, options.MetricsPort))
                return {std::nullopt,
                        "--metrics takes ADDRESS:PORT (IPv6 in brackets), not '" + *value + "'"};
        } else {
            *target = *value;
        }
    }
    if (!options.Instance.empty() && !IsValidInstanceName(options.Instance))
        return {std::nullopt, "--instance takes 1 to 64 of A-Z a-z 0-9 . - _ :"};
    if (!options.RedisUrl.empty() && !TRedisAddress::Parse(options.RedisUrl))
        return {std::nullopt, "--redis takes redis://HOST[:PORT][/DB], DB from 0 to 15"};
    if (options.CertificateFile.empty() != options.KeyFile.empty())
        return {std::nullopt, "--cert and --key go together"};
    if (!options.DatabaseUrl.empty() && options.DatabaseUrl.rfind("postgresql://", 0) != 0 &&
        options.DatabaseUrl.rfind("postgres://", 0) != 0)
        return {std::nullopt, "--database takes a postgresql:// URL"};
    return {options, {}};
}

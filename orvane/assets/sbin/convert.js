// Turns the service's node list into the core configuration: one outbound per usable node,
// tagged "[<country>] <host>:<port>" exactly as the client names the member it selects, and the
// selector and automatic groups of the template filled with those tags.
//
// toSingBox(nodeList, mode, uuid, template, convertIplc, ptType, handshakeDomain) returns the
// configuration as JSON text and throws when no node can be used. A node's "area", "country",
// "ip" and "port" are all it reads: the client hands over only those (ConversionNodeList), so a
// field read here must be added there too.
//
// Dedicated-line forwarding: a node chosen by the user ("proxy-select") is reached through the
// template's "detour" group: over the dedicated line ("iplc"), through the regional automatic
// group ("proxy-auto-g") or directly. Nothing the detour group reaches may itself go through it,
// so the dedicated-line nodes are always dialled directly, and the regional groups hold copies of
// the other nodes that are dialled directly ("<region group> <node tag>").

// The address and port in the node's "ip" ("1.2.3.4_anytls_443_hk" -> "1.2.3.4:443"); other
// forms stay as they are. Mirrors the client's own reading, so the tags match.
function resolveNodeRealIP(ip) {
    var text = ip.split('_trojan_').join(':').split('_ss_').join(':');
    var separators = ['_anytls_', '_xhttp_'];
    for (var i = 0; i < separators.length; i++) {
        if (text.indexOf(separators[i]) < 0) continue;
        var parts = text.split(separators[i]);
        var port = parts[1];
        var underscore = port.indexOf('_');
        if (underscore > 0) port = port.substring(0, underscore);
        return parts[0] + ':' + port;
    }
    return text;
}

function validPort(value) {
    var port = typeof value === 'number' ? value : (/^[0-9]+$/.test(String(value)) ? Number(value) : NaN);
    return port >= 1 && port <= 65535 && Math.floor(port) === port ? port : 0;
}

// Host and port of a node, or null when it names no usable server.
function endpointOf(node, address) {
    var host, port = 0;
    var colon = address.lastIndexOf(':');
    if (colon > 0) {
        host = address.substring(0, colon);
        port = validPort(address.substring(colon + 1));
    } else {
        host = address.split('_')[0];
    }
    if (!port) port = validPort(node.port);
    if (!host || !port || !/^[A-Za-z0-9.\-:\[\]]+$/.test(host)) return null;
    return { host: host, port: port };
}

// A dedicated-line node carries its relay region after the port ("..._443_hk").
function isDedicatedLine(ip) {
    return ip.split('_').length >= 4;
}

function regionOf(area) {
    var a = String(area).toLowerCase();
    if (a.indexOf('europe') >= 0) return 'eu';
    if (a.indexOf('america') >= 0) return 'am';
    if (a.indexOf('africa') >= 0 || a.indexOf('middle') >= 0) return 'em';
    return 'ap';
}

function tlsFor(handshakeDomain) {
    return { enabled: true, server_name: handshakeDomain };
}

// The parts every outbound of a protocol has alike, made once per conversion and shared: a
// thousand copies would only be more to collect.
function partsFor(protocol, handshakeDomain) {
    var parts = { tls: tlsFor(handshakeDomain) };
    if (protocol === 'hy2') parts.tls.alpn = ['h3'];
    if (protocol === 'vlessGrpc') parts.transport = { type: 'grpc', service_name: 'vless' };
    return parts;
}

function outboundFor(protocol, tag, endpoint, uuid, parts) {
    var out = { tag: tag, server: endpoint.host, server_port: endpoint.port };
    switch (protocol) {
    case 'anytls':
        out.type = 'anytls';
        out.password = uuid;
        out.tls = parts.tls;
        break;
    case 'hy2':
        out.type = 'hysteria2';
        out.password = uuid;
        out.tls = parts.tls;
        break;
    case 'vlessGrpc':
        out.type = 'vless';
        out.uuid = uuid;
        out.tls = parts.tls;
        out.transport = parts.transport;
        break;
    default:
        out.type = 'vless';
        out.uuid = uuid;
        out.flow = 'xtls-rprx-vision';
        out.tls = parts.tls;
        break;
    }
    return out;
}

function toSingBox(nodeList, mode, uuid, template, convertIplc, ptType, handshakeDomain) {
    if (!Array.isArray(nodeList)) throw new Error('node list is not a list');
    var config = structuredClone(template);
    var nodes = [], selectTags = [], iplcTags = [], chinaTags = [], seen = {};
    var regions = { ap: [], eu: [], am: [], em: [] };
    var forwarding = config.outbounds.some(function (o) { return o.tag === 'detour'; });
    var regionalCopies = [];
    var modeParts = partsFor(mode, handshakeDomain), lineParts = partsFor(ptType, handshakeDomain);

    for (var i = 0; i < nodeList.length; i++) {
        var node = nodeList[i];
        if (node === null || typeof node !== 'object' || typeof node.ip !== 'string') continue;
        var address = resolveNodeRealIP(node.ip);
        var endpoint = endpointOf(node, address);
        if (!endpoint) continue;
        var country = String(node.country).toLowerCase();
        var tag = '[' + country + '] ' + address;
        if (seen[tag]) continue;
        seen[tag] = true;
        var line = convertIplc && isDedicatedLine(node.ip);
        var protocol = line ? ptType : mode;
        var parts = line ? lineParts : modeParts;
        var outbound = outboundFor(protocol, tag, endpoint, uuid, parts);
        var region = regionOf(node.area);
        if (forwarding && !line) {
            var copy = outboundFor(protocol, 'auto-' + region + ' ' + tag, endpoint, uuid, parts);
            regionalCopies.push(copy);
            regions[region].push(copy.tag);
            outbound.detour = 'detour';
        } else {
            regions[region].push(tag);
        }
        nodes.push(outbound);
        selectTags.push(tag);
        if (line) iplcTags.push(tag);
        if (country === 'cn') chinaTags.push(tag);
    }
    nodes = nodes.concat(regionalCopies);
    if (nodes.length === 0) throw new Error('no usable node in the node list');

    var regionGroups = [];
    ['ap', 'eu', 'am', 'em'].forEach(function (region) {
        if (regions[region].length === 0) return;
        regionGroups.push({ type: 'urltest', tag: 'auto-' + region, outbounds: regions[region],
                            interval: '3m', tolerance: 50 });
    });
    var members = {
        'proxy-select': selectTags,
        'proxy-auto-g': regionGroups.map(function (g) { return g.tag; }),
        'iplc': iplcTags.length ? iplcTags : ['direct'],
        'cnb': chinaTags.length ? chinaTags : ['direct']
    };

    var outbounds = [], lastGroup = -1;
    config.outbounds.forEach(function (outbound) {
        if (Object.prototype.hasOwnProperty.call(members, outbound.tag)) outbound.outbounds = members[outbound.tag];
        outbounds.push(outbound);
        if (outbound.type === 'selector' || outbound.type === 'urltest') lastGroup = outbounds.length - 1;
    });
    var args = [lastGroup + 1, 0].concat(regionGroups, nodes);
    Array.prototype.splice.apply(outbounds, args);
    config.outbounds = outbounds;
    return JSON.stringify(config);
}

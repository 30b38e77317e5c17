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
    var text = ip;
    if (text.indexOf('_trojan_') >= 0) text = text.split('_trojan_').join(':');
    if (text.indexOf('_ss_') >= 0) text = text.split('_ss_').join(':');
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
    var first = ip.indexOf('_'), second = first < 0 ? -1 : ip.indexOf('_', first + 1);
    return second >= 0 && ip.indexOf('_', second + 1) >= 0;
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

// The configuration is written out by hand where it is large. JSON.stringify escapes character
// by character, and a list of a thousand nodes writes the same tags twice (as outbounds and as
// group members) and the same TLS settings a thousand times: each is escaped once here and the
// texts are joined. Every text a node brings comes through JSON.stringify, so the result reads
// back exactly as the objects it stands for.

// The parts every outbound of a protocol has alike, as JSON text, made once per conversion.
function partsFor(protocol, handshakeDomain) {
    var tls = tlsFor(handshakeDomain);
    if (protocol === 'hy2') tls.alpn = ['h3'];
    var parts = { tls: JSON.stringify(tls), transport: '' };
    if (protocol === 'vlessGrpc') parts.transport = JSON.stringify({ type: 'grpc', service_name: 'vless' });
    return parts;
}

// Adds one outbound as JSON text to the pieces `out` (a comma first when it holds some);
// `tag` and `uuid` are JSON texts already. The host holds only the characters endpointOf lets
// through, none of which JSON escapes. The pieces are joined once: adding texts up one by one
// would leave a chain of partial texts per outbound to collect.
function addOutbound(out, protocol, tag, endpoint, uuid, parts, detour) {
    if (out.length) out.push(',');
    out.push('{"tag":', tag, ',"server":"', endpoint.host, '","server_port":', endpoint.port);
    switch (protocol) {
    case 'anytls':
        out.push(',"type":"anytls","password":', uuid, ',"tls":', parts.tls);
        break;
    case 'hy2':
        out.push(',"type":"hysteria2","password":', uuid, ',"tls":', parts.tls);
        break;
    case 'vlessGrpc':
        out.push(',"type":"vless","uuid":', uuid, ',"tls":', parts.tls, ',"transport":', parts.transport);
        break;
    default:
        out.push(',"type":"vless","uuid":', uuid, ',"flow":"xtls-rprx-vision","tls":', parts.tls);
        break;
    }
    out.push(detour ? ',"detour":"detour"}' : '}');
}

function listText(texts) {
    return '[' + texts.join(',') + ']';
}

// JSON.stringify(value) with the list `texts` (JSON texts) in place of its member "outbounds".
// The value's own texts are the template's, which never hold the marker.
var kListMarker = '\u0001outbounds\u0001';
function withList(value, texts) {
    value.outbounds = kListMarker;
    var text = JSON.stringify(value), marker = JSON.stringify(kListMarker);
    var at = text.indexOf(marker);
    return text.substring(0, at) + listText(texts) + text.substring(at + marker.length);
}

function toSingBox(nodeList, mode, uuid, template, convertIplc, ptType, handshakeDomain) {
    if (!Array.isArray(nodeList)) throw new Error('node list is not a list');
    var config = structuredClone(template);
    var nodes = [], selectTags = [], iplcTags = [], chinaTags = [], seen = {};
    var regions = { ap: [], eu: [], am: [], em: [] }, regionByArea = Object.create(null);
    var forwarding = config.outbounds.some(function (o) { return o.tag === 'detour'; });
    var regionalCopies = [];
    var uuidText = JSON.stringify(String(uuid));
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
        var tagText = JSON.stringify(tag);
        var line = convertIplc && isDedicatedLine(node.ip);
        var protocol = line ? ptType : mode;
        var parts = line ? lineParts : modeParts;
        var region = regionByArea[node.area];
        if (region === undefined) region = regionByArea[node.area] = regionOf(node.area);
        if (forwarding && !line) {
            var copyTag = JSON.stringify('auto-' + region + ' ' + tag);
            addOutbound(regionalCopies, protocol, copyTag, endpoint, uuidText, parts, false);
            regions[region].push(copyTag);
            addOutbound(nodes, protocol, tagText, endpoint, uuidText, parts, true);
        } else {
            regions[region].push(tagText);
            addOutbound(nodes, protocol, tagText, endpoint, uuidText, parts, false);
        }
        selectTags.push(tagText);
        if (line) iplcTags.push(tagText);
        if (country === 'cn') chinaTags.push(tagText);
    }
    if (nodes.length === 0) throw new Error('no usable node in the node list');
    nodes = regionalCopies.length ? [nodes.join(''), regionalCopies.join('')] : [nodes.join('')];

    var regionGroups = [], regionTags = [];
    ['ap', 'eu', 'am', 'em'].forEach(function (region) {
        if (regions[region].length === 0) return;
        var tag = 'auto-' + region;
        regionTags.push(JSON.stringify(tag));
        regionGroups.push(withList({ type: 'urltest', tag: tag, outbounds: null, interval: '3m', tolerance: 50 },
                                   regions[region]));
    });
    var direct = [JSON.stringify('direct')];
    var members = {
        'proxy-select': selectTags,
        'proxy-auto-g': regionTags,
        'iplc': iplcTags.length ? iplcTags : direct,
        'cnb': chinaTags.length ? chinaTags : direct
    };

    var outbounds = [], lastGroup = -1;
    config.outbounds.forEach(function (outbound) {
        var listed = Object.prototype.hasOwnProperty.call(members, outbound.tag);
        outbounds.push(listed ? withList(outbound, members[outbound.tag]) : JSON.stringify(outbound));
        if (outbound.type === 'selector' || outbound.type === 'urltest') lastGroup = outbounds.length - 1;
    });
    var args = [lastGroup + 1, 0].concat(regionGroups, nodes);
    Array.prototype.splice.apply(outbounds, args);
    return withList(config, outbounds);
}

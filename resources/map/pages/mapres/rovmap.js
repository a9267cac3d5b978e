// Shared page functions of the Rovlane web map pages (Leaflet + leaflet-geoman).
// The client calls the functions below by name; the page answers by navigating to
// "maptoclient:" or "totellvane:" URLs, which the client cancels and parses.
// Each page sets window.ROVMAP_CONFIG before loading this file:
//   kind         map kind number
//   inputFrame   frame of positions the client passes ('wgs' or 'gcj')
//   centreFrame  frame of CenterX/CenterY
//   reportFrame  frame of drawn shapes reported back
//   pointFrame   frame of a picked point reported back
//   tiles        tile source of mapres/tiles.js, also the frame the map is drawn in ('gcj', 'bd', 'wgs')
//   reports      'maptoclient', 'generic' or 'none'
(function () {
  'use strict';
  var cfg = window.ROVMAP_CONFIG || {};
  var ct = window.coordtransform;
  var display = cfg.tiles || 'gcj';
  var IMG = 'mapres/images/car2/';

  // ---- frames ------------------------------------------------------------------------------
  function conv(from, to, lon, lat) {
    lon = +lon; lat = +lat;
    if (from === to || !ct) return [lon, lat];
    var p = [lon, lat];
    if (from === 'bd') { p = ct.bd09togcj02(p[0], p[1]); from = 'gcj'; }
    if (from === 'wgs' && to !== 'wgs') { p = ct.wgs84togcj02(p[0], p[1]); from = 'gcj'; }
    if (from === to) return p;
    if (to === 'bd') return ct.gcj02tobd09(p[0], p[1]);
    if (to === 'wgs') return ct.gcj02towgs84(p[0], p[1]);
    return p;
  }
  function toDisplay(frame, lon, lat) {
    var p = conv(frame, display, lon, lat);
    return L.latLng(p[1], p[0]);
  }
  function fromDisplay(frame, latlng) {
    return conv(display, frame, latlng.lng, latlng.lat);
  }
  function inLatLng(lon, lat) { return toDisplay(cfg.inputFrame || 'gcj', lon, lat); }
  function fixed(v) { return (+v).toFixed(6); }
  function esc(text) {
    return String(text == null ? '' : text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  // ---- map and basemap ---------------------------------------------------------------------
  var crs = display === 'bd' && L.CRS.Baidu ? L.CRS.Baidu : L.CRS.EPSG3857;
  // Every text the page shows is Chinese: the zoom buttons' tips and the attribution's prefix
  // are the controls' options, the drawing plugin's hints its Chinese translation.
  var map = L.map('map', { crs: crs, zoomControl: false, attributionControl: false, minZoom: 3,
                           maxZoom: 18, worldCopyJump: false });
  L.control.zoom({ zoomInTitle: '放大', zoomOutTitle: '缩小' }).addTo(map);
  L.control.attribution({ prefix: '<a href="https://leafletjs.com" title="Leaflet 地图库">Leaflet</a>' }).addTo(map);
  if (map.pm) {
    // Filled in where the plugin's translation has no text of its own, so that nothing falls
    // back to English.
    map.pm.setLang('zh', {
      tooltips: { placeText: '单击放置文字', selectFirstLayerFor: '选择第一个图层以{action}',
                  selectSecondLayerFor: '选择第二个图层以{action}' },
      buttonTitles: { drawTextButton: '绘制文字', scaleButton: '缩放图层', autoTracingButton: '自动追踪线段',
                      snapGuidesButton: '显示对齐参考线', unionButton: '合并图层', differenceButton: '图层相减' },
      measurements: { totalLength: '长度', segmentLength: '线段长度', area: '面积', radius: '半径',
                      perimeter: '周长', height: '高度', width: '宽度', coordinates: '位置',
                      coordinatesMarker: '标记位置' }
    }, 'zh');
  }
  var start = toDisplay('wgs', 104.5, 35.5);
  map.setView(start, 4);

  var basemapPane = map.createPane('basemap');
  basemapPane.style.zIndex = 150;
  var basemap = window.ROVMAP_BASEMAP;
  function wgsCoords(c) { return toDisplay('wgs', c[0], c[1]); }
  if (basemap && basemap.world && window.topojson) {
    var world = topojson.feature(basemap.world, basemap.world.objects.countries);
    L.geoJSON(world, { pane: 'basemap', coordsToLatLng: wgsCoords, interactive: false,
      style: function (f) {
        var cn = f.id === '156' || f.id === '158';
        return { color: cn ? '#8c7a6b' : '#b5aa9d', weight: cn ? 1.4 : 0.8,
                 fillColor: cn ? '#f6f1e3' : '#ece8df', fillOpacity: 1 };
      } }).addTo(map);
  }
  if (basemap && basemap.provinces) {
    L.geoJSON(basemap.provinces, { pane: 'basemap', coordsToLatLng: wgsCoords, interactive: false,
      style: { color: '#b49f8a', weight: 0.7, dashArray: '3 2', fill: false } }).addTo(map);
    if (basemap.labels) {
      // Province names only where they do not crowd each other.
      var names = L.layerGroup();
      basemap.labels.forEach(function (l) {
        L.marker(toDisplay('wgs', l[1], l[2]), { pane: 'basemap', interactive: false, keyboard: false,
          icon: L.divIcon({ className: 'rov-province', html: esc(l[0]), iconSize: [60, 14], iconAnchor: [30, 7] })
        }).addTo(names);
      });
      var minZoom = crs === L.CRS.EPSG3857 ? 5 : 6;
      var showNames = function () {
        if (map.getZoom() >= minZoom) names.addTo(map); else names.remove();
      };
      map.on('zoomend', showNames);
      showNames();
    }
  }

  // Online tiles join after the document has loaded, so that unreachable servers never hold
  // up the page (the client waits for the load to finish).
  var tiles = null;
  function addTiles() {
    var all = window.ROVMAP_TILES;
    if (tiles) { map.removeLayer(tiles); tiles = null; }
    if (!all || !all.enabled || !all[display] || !all[display].url) return;
    var t = all[display];
    var opts = { subdomains: t.subdomains || 'abc', maxZoom: t.maxZoom || 18, attribution: t.attribution || '' };
    var layer;
    if (display === 'bd' && L.TileLayer.ChinaProvider) {
      L.TileLayer.ChinaProvider.providers.Baidu.Normal.Map = t.url;
      L.TileLayer.ChinaProvider.providers.Baidu.Subdomains = opts.subdomains;
      layer = new L.TileLayer.ChinaProvider('Baidu.Normal.Map', opts);
    } else {
      layer = L.tileLayer(t.url, opts);
    }
    tiles = layer.addTo(map);
  }
  window.addEventListener('load', function () { setTimeout(addTiles, 0); });

  var overlays = L.featureGroup().addTo(map);   // markers, lines, drawn shapes, fences, labels
  var markers = {};                            // key -> marker
  var labels = {};                             // key -> label marker
  var fences = {};                             // id -> layer

  // ---- zoom and centre ---------------------------------------------------------------------
  // The client's calls take effect at once (no animation), so that what it reads back is current.
  // The centre it set is kept exactly until the operator moves the map: Leaflet recomputes the
  // centre from whole pixels after a resize, which would shift it by up to half a pixel.
  var now = { animate: false };
  var asked = null, ours = false;
  function view(centre, zoom) {
    ours = true;
    try { map.setView(centre, zoom, now); } finally { ours = false; }
    asked = centre;
  }
  function centre() { return asked || map.getCenter(); }
  map.on('movestart zoomstart', function () { if (!ours) asked = null; });
  map.on('resize', function () { if (asked) view(asked, map.getZoom()); });
  window.zoomIn = function () { view(centre(), map.getZoom() + 1); };
  window.zoomOut = function () { view(centre(), map.getZoom() - 1); };
  window.getZoom = function () { return map.getZoom(); };
  window.setZoom = function (z) { view(centre(), +z); };
  window.setCenter = function (lon, lat) { view(inLatLng(lon, lat), map.getZoom()); };
  window.setCenterZoom = function (z, lon, lat) { view(inLatLng(lon, lat), +z); };
  window.CenterX = function () { return fromDisplay(cfg.centreFrame || 'gcj', centre())[0]; };
  window.CenterY = function () { return fromDisplay(cfg.centreFrame || 'gcj', centre())[1]; };

  // ---- whole-fleet markers -------------------------------------------------------------------
  // Thousands of vehicles are drawn on one canvas: positions are projected once per zoom level,
  // and a frame is drawn at most once per animation frame, whatever arrives in between.
  // Vehicles close together are drawn as one circle with their number, so that a heap of 300
  // does not look like a heap of 3. The cells are fixed in the projected plane of the zoom level:
  // panning does not regroup, and grouping is one pass over the fleet.
  var CELL = 60;        // px
  var SPLIT_ZOOM = 16;  // from here on every vehicle is drawn on its own
  function alarmIcon(name) {
    return /^(alarm\.gif|car48\.(png|bmp))$/i.test(String(name || ''));
  }
  var fleet = (function() {
      var items = new Map(), images = {}, pending = false, zoomOf = null;
      var asking = null; // the vehicle clicked last, whose text the client is asked for
      // Pictures of the groups, the most recently drawn kept: a number gets one of its own, and
      // the numbers a moving fleet passes through would pile up over hours.
      var rings = new Map(), ringLimit = 1024;
      // A pane of the map's own, so pop-ups and the markers of followed vehicles stay above it.
      var pane = map.createPane('rovFleet');
      pane.style.zIndex = 450;
      pane.style.pointerEvents = 'none';
      var canvas = L.DomUtil.create('canvas', 'rov-fleet', pane);
      var ctx = canvas.getContext('2d');
      // The pictures are composed into one pixel buffer that goes to the canvas in one
      // putImageData: where no graphics processor draws the canvas, every drawImage call costs
      // about half a millisecond, far too much for thousands of pictures a frame.
      var frame = null, pixels = null;
      // A picture as the lists of its visible pixels: x, y and the straight RGBA word (in the
      // buffer's little-endian order) of each, in typed arrays (8 bytes a pixel, no boxed
      // numbers).
      function image(name)
      {
          name = String(name || 'car0.png').replace(/\.bmp$/i, '.png');
          var sprite = images[name];
          if (!sprite) {
              sprite = images[name] = {ready : false};
              var img = new Image();
              img.onload = function() {
                  var ratio = window.devicePixelRatio || 1, side = Math.round(24 * ratio);
                  var c = document.createElement('canvas');
                  c.width = c.height = side;
                  var g = c.getContext('2d');
                  g.drawImage(img, 0, 0, side, side);
                  pixelsOf(sprite, g, side);
                  request();
              };
              img.src = IMG + name;
          }
          return sprite;
      }
      function pixelsOf(sprite, g, side)
      {
          var words = new Uint32Array(g.getImageData(0, 0, side, side).data.buffer);
          // Opaque pixels are copied, the others (the smoothed edges) blended.
          var k, a, opaque = 0, edge = 0;
          for (k = 0; k < words.length; k++) {
              a = words[k] >>> 24;
              if (a === 255)
                  opaque++;
              else if (a)
                  edge++;
          }
          var o = sprite.opaque = pixelList(opaque), e = sprite.edge = pixelList(edge);
          opaque = edge = 0;
          for (k = 0; k < words.length; k++) {
              a = words[k] >>> 24;
              if (!a)
                  continue;
              var l = a === 255 ? o : e, i = a === 255 ? opaque++ : edge++;
              l.x[i] = k % side;
              l.y[i] = (k / side) | 0;
              l.word[i] = words[k];
          }
          sprite.width = -1;
          sprite.side = side;
          sprite.ready = true;
      }
      function pixelList(n)
      {
          return {x : new Int16Array(n), y : new Int16Array(n), word : new Uint32Array(n)};
      }
      function radiusOf(n)
      {
          return n < 10 ? 13 : n < 100 ? 15 : n < 1000 ? 18 : n < 10000 ? 21 : 24;
      }
      // The circle of a group (one per size) and its number (one per number), of one side. The
      // number goes on last, outlined, so that alarmed vehicles above the circle leave it
      // readable. The circle is opaque but for its smoothed rim, which alone needs blending.
      function groupSprite(key, r, ratio, paint)
      {
          key += '@' + ratio;
          var sprite = rings.get(key);
          if (sprite) {
              rings.delete(key);
              rings.set(key, sprite);
              return sprite;
          }
          keepPictures(ringLimit - 1);
          var side = Math.ceil(2 * r * ratio), c = document.createElement('canvas');
          c.width = c.height = side;
          var g = c.getContext('2d');
          g.scale(ratio, ratio);
          paint(g);
          sprite = {};
          rings.set(key, sprite);
          pixelsOf(sprite, g, side);
          return sprite;
      }
      // Lets go of the pictures drawn longest ago.
      function keepPictures(limit)
      {
          while (rings.size > limit)
              rings.delete(rings.keys().next().value);
      }
      function disc(n, ratio)
      {
          var r = radiusOf(n);
          return groupSprite('o' + r, r, ratio, function(g) {
              g.beginPath();
              g.arc(r, r, r - 0.5, 0, 2 * Math.PI);
              g.fillStyle = '#9ec2ec';
              g.fill();
              g.beginPath();
              g.arc(r, r, r - 4, 0, 2 * Math.PI);
              g.fillStyle = '#1556a8';
              g.fill();
          });
      }
      function number(n, ratio)
      {
          var r = radiusOf(n), text = String(n);
          return groupSprite(text, r, ratio, function(g) {
              g.font = 'bold ' + (text.length > 4 ? 11 : 12) + 'px sans-serif';
              g.textAlign = 'center';
              g.textBaseline = 'middle';
              g.lineJoin = 'round';
              g.lineWidth = 3;
              g.strokeStyle = '#0d3c75';
              g.strokeText(text, r, r + 0.5);
              g.fillStyle = '#ffffff';
              g.fillText(text, r, r + 0.5);
          });
      }
      // Source-over of a straight-alpha word onto the buffer.
      function blend(i, s)
      {
          var a = s >>> 24, d = pixels[i], da = d >>> 24;
          if (a === 255 || da === 0) {
              pixels[i] = s;
              return;
          }
          var keep = da * (255 - a) / 255, out = a + keep;
          var r = ((s & 255) * a + (d & 255) * keep) / out;
          var gr = ((s >>> 8 & 255) * a + (d >>> 8 & 255) * keep) / out;
          var b = ((s >>> 16 & 255) * a + (d >>> 16 & 255) * keep) / out;
          pixels[i] = ((out + 0.5) << 24 | (b + 0.5) << 16 | (gr + 0.5) << 8 | (r + 0.5)) >>> 0;
      }
      // Offsets of the opaque pixels in a buffer row of width w, made once per width.
      function offsets(sprite, w)
      {
          if (sprite.width !== w) {
              var o = sprite.opaque, n = o.word.length;
              sprite.off = new Int32Array(n);
              for (var k = 0; k < n; k++)
                  sprite.off[k] = o.y[k] * w + o.x[k];
              sprite.width = w;
          }
      }
      function put(sprite, x, y, w, h)
      {
          var k, e = sprite.edge;
          if (x >= 0 && y >= 0 && x + sprite.side <= w && y + sprite.side <= h) {
              offsets(sprite, w);
              var off = sprite.off, px = sprite.opaque.word, n = off.length, base = y * w + x;
              for (k = 0; k < n; k++)
                  pixels[base + off[k]] = px[k];
              for (k = 0; k < e.word.length; k++)
                  blend((y + e.y[k]) * w + x + e.x[k], e.word[k]);
              return;
          }
          for (var list = 0; list < 2; list++) {
              var l = list ? e : sprite.opaque;
              for (k = 0; k < l.word.length; k++) {
                  var cx = x + l.x[k], cy = y + l.y[k];
                  if (cx >= 0 && cy >= 0 && cx < w && cy < h)
                      blend(cy * w + cx, l.word[k]);
              }
          }
      }
      // A vehicle whose picture has not loaded yet: a small square.
      function square(x, y, w, h)
      {
          for (var cy = Math.max(0, y - 4); cy < Math.min(h, y + 4); cy++)
              for (var cx = Math.max(0, x - 4); cx < Math.min(w, x + 4); cx++)
                  pixels[cy * w + cx] = 0xffc06515;
      }
      // Places are kept as plain numbers, overwritten in place: an object per report would
      // outlive the young generation and pile up until the next full collection.
      function project(v)
      {
          var p = map.project([ v.lat, v.lng ], map.getZoom());
          v.x = p.x;
          v.y = p.y;
          v.projected = true;
      }
      var cellCount = new Int32Array(0), cellX = new Float64Array(0), cellY = new Float64Array(0);
      var cellFirst = [];
      // What a frame shows: vehicles on their own, groups, and alarmed vehicles (on their own
      // whatever the zoom, above the groups, and not counted in them). Points are in the
      // projected plane of the current zoom.
      function layout()
      {
          var z = map.getZoom(), size = map.getSize(), origin = map.getPixelBounds().min;
          var reproject = zoomOf !== z;
          zoomOf = z;
          // Room on the right for the plate labels.
          var left = origin.x - 30, top = origin.y - 30;
          var right = origin.x + size.x + 120, bottom = origin.y + size.y + 30;
          var alone = [], raised = [], groups = [];
          var grouping = z < SPLIT_ZOOM;
          var cx0 = Math.floor(left / CELL), cy0 = Math.floor(top / CELL);
          var cols = Math.floor(right / CELL) - cx0 + 1, rows = Math.floor(bottom / CELL) - cy0 + 1;
          if (grouping && cellCount.length < cols * rows) {
              cellCount = new Int32Array(cols * rows);
              cellX = new Float64Array(cols * rows);
              cellY = new Float64Array(cols * rows);
              cellFirst = new Array(cols * rows);
          }
          var used = [];
          items.forEach(function(v) {
              if (reproject || !v.projected)
                  project(v);
              var x = v.x, y = v.y;
              if (v.alarm || !grouping) {
                  if (x >= left && y >= top && x <= right && y <= bottom)
                      (v.alarm ? raised : alone).push(v);
                  return;
              }
              var cx = Math.floor(x / CELL) - cx0, cy = Math.floor(y / CELL) - cy0;
              if (cx < 0 || cy < 0 || cx >= cols || cy >= rows)
                  return;
              var c = cy * cols + cx;
              if (cellCount[c]++ === 0) {
                  cellFirst[c] = v;
                  used.push(c);
              }
              cellX[c] += x;
              cellY[c] += y;
          });
          for (var i = 0; i < used.length; i++) {
              var c = used[i], n = cellCount[c], v = cellFirst[c];
              if (n === 1) {
                  if (v.x >= left && v.y >= top && v.x <= right && v.y <= bottom)
                      alone.push(v);
              } else {
                  // Near its vehicles, but inside its cell, so that no two circles overlap.
                  var r = radiusOf(n), gx = cx0 + c % cols, gy = cy0 + (c / cols | 0);
                  var x0 = gx * CELL, y0 = gy * CELL;
                  groups.push({n : n, r : r, gx : gx, gy : gy,
                               x : Math.min(Math.max(cellX[c] / n, x0 + r), x0 + CELL - r),
                               y : Math.min(Math.max(cellY[c] / n, y0 + r), y0 + CELL - r)});
              }
              cellCount[c] = 0;
              cellX[c] = 0;
              cellY[c] = 0;
              cellFirst[c] = null;
          }
          return {z : z, origin : origin, alone : alone, raised : raised, groups : groups};
      }
      // Whether a rectangle (projected px) reaches into a group's circle: a plate label that
      // would hide a group's number is left out, unless its vehicle is alarmed. Groups are
      // looked up by cell, as they lie inside theirs.
      var circles = new Map(), circlesOf = null;
      function covers(groups, x1, y1, x2, y2)
      {
          if (circlesOf !== groups) {
              circles.clear();
              groups.forEach(function(g) { circles.set(g.gx + ',' + g.gy, g); });
              circlesOf = groups;
          }
          for (var gx = Math.floor(x1 / CELL); gx <= Math.floor(x2 / CELL); gx++) {
              for (var gy = Math.floor(y1 / CELL); gy <= Math.floor(y2 / CELL); gy++) {
                  var g = circles.get(gx + ',' + gy);
                  if (!g)
                      continue;
                  var dx = g.x - Math.min(Math.max(g.x, x1), x2);
                  var dy = g.y - Math.min(Math.max(g.y, y1), y2);
                  if (dx * dx + dy * dy < g.r * g.r)
                      return true;
              }
          }
          return false;
      }
      function draw()
      {
          var t0 = performance.now();
          pending = false;
          var size = map.getSize(), ratio = window.devicePixelRatio || 1;
          var w = Math.round(size.x * ratio), h = Math.round(size.y * ratio);
          if (canvas.width !== w || canvas.height !== h || !frame) {
              canvas.width = w;
              canvas.height = h;
              canvas.style.width = size.x + 'px';
              canvas.style.height = size.y + 'px';
              frame = ctx.createImageData(Math.max(1, w), Math.max(1, h));
              pixels = new Uint32Array(frame.data.buffer);
          }
          // The pane moves with the map: the canvas is put back over the container each frame.
          L.DomUtil.setPosition(canvas, map.containerPointToLayerPoint([ 0, 0 ]));
          pixels.fill(0);
          var shown = layout(), origin = shown.origin;
          var labels = shown.z >= 11;
          var labelled = [];
          function vehicle(v)
          {
              var x = v.x - origin.x, y = v.y - origin.y;
              var sprite = v.img, dx = Math.round(x * ratio), dy = Math.round(y * ratio);
              if (sprite.ready)
                  put(sprite, dx - (sprite.side >> 1), dy - (sprite.side >> 1), w, h);
              else
                  square(dx, dy, w, h);
              if (labels && v.label)
                  labelled.push(v, x, y);
          }
          shown.alone.forEach(vehicle);
          function group(sprite, g)
          {
              var half = sprite.side >> 1;
              put(sprite, Math.round((g.x - origin.x) * ratio) - half,
                  Math.round((g.y - origin.y) * ratio) - half, w, h);
          }
          shown.groups.forEach(function(g) { group(disc(g.n, ratio), g); });
          shown.raised.forEach(vehicle);
          shown.groups.forEach(function(g) { group(number(g.n, ratio), g); });
          ctx.putImageData(frame, 0, 0);
          if (labelled.length) {
              ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
              ctx.font = '12px sans-serif';
              for (var i = 0; i < labelled.length; i += 3) {
                  var v = labelled[i], x = labelled[i + 1], y = labelled[i + 2];
                  if (v.labelWidth === undefined)
                      v.labelWidth = ctx.measureText(v.label).width;
                  if (!v.alarm && covers(shown.groups, x + origin.x + 13, y + origin.y - 8,
                                         x + origin.x + 19 + v.labelWidth, y + origin.y + 8))
                      continue;
                  ctx.fillStyle = 'rgba(255,255,255,0.85)';
                  ctx.fillRect(x + 13, y - 8, v.labelWidth + 6, 16);
                  ctx.fillStyle = '#102a43';
                  ctx.fillText(v.label, x + 16, y + 4);
              }
          }
          api.frames++;
          api.drawMs += performance.now() - t0;
      }
      function request()
      {
          if (!pending) {
              pending = true;
              window.requestAnimationFrame(draw);
          }
      }
      map.on('move zoom resize viewreset', request);
      map.on('zoomend', function() {
          zoomOf = null;
          request();
      });
      function nearest(list, p, origin)
      {
          var best = null, bestD = 14 * 14;
          list.forEach(function(v) {
              var dx = v.x - origin.x - p.x, dy = v.y - origin.y - p.y, d = dx * dx + dy * dy;
              if (d < bestD) {
                  bestD = d;
                  best = v;
              }
          });
          return best;
      }
      // Into a group: far enough that its vehicles come apart, at least one level.
      function enter(g, shown)
      {
          var bounds = L.latLngBounds([]);
          items.forEach(function(v) {
              if (!v.alarm && v.projected && Math.floor(v.x / CELL) === g.gx
                  && Math.floor(v.y / CELL) === g.gy)
                  bounds.extend([ v.lat, v.lng ]);
          });
          if (!bounds.isValid())
              return;
          var z = Math.max(shown.z + 1, Math.min(map.getBoundsZoom(bounds, false, [ 40, 40 ]),
                                                   SPLIT_ZOOM));
          map.setView(bounds.getCenter(), Math.min(z, map.getMaxZoom()), {animate : false});
      }
      // What is drawn on top is picked first: alarmed vehicles, then groups, then the others.
      map.on('click', function(e) {
          // A click that places a corner of a drawing is not a click on a vehicle.
          if (map.pm && map.pm.globalDrawModeEnabled())
              return;
          asking = null;
          var shown = layout(), p = map.latLngToContainerPoint(e.latlng), origin = shown.origin;
          var best = nearest(shown.raised, p, origin);
          if (!best) {
              for (var i = 0; i < shown.groups.length; i++) {
                  var g = shown.groups[i], dx = g.x - origin.x - p.x, dy = g.y - origin.y - p.y;
                  if (dx * dx + dy * dy <= g.r * g.r) {
                      enter(g, shown);
                      return;
                  }
              }
              best = nearest(shown.alone, p, origin);
          }
          if (best) {
              asking = best.key;
              ask(best.key);
          }
      });
      var api = {
          frames : 0,
          drawMs : 0, // time spent drawing and taking batches, for the client's measurements
          putMs : 0,
          // When the page took each vehicle's last place (ms since the epoch), for the client's
          // measurements; vehicles with a marker of their own keep theirs here.
          stamps : {},
          stampsOf : function() {
              var out = Object.assign({}, api.stamps);
              items.forEach(function(v) { out[v.key] = v.stamp; });
              return out;
          },
          put : function(key, ll, icon, label) {
              var v = items.get(key);
              if (!v) {
                  // Every field from the start, so that all vehicles share one layout; the
                  // coordinates start as fractions, which keeps them in number fields.
                  v = {key : key, lat : 0.5, lng : 0.5, x : 0.5, y : 0.5, projected : false,
                       img : null, alarm : false, label : '', labelWidth : undefined, stamp : 0};
                  items.set(key, v);
              }
              v.lat = ll.lat;
              v.lng = ll.lng;
              v.projected = false;
              v.img = image(icon);
              v.alarm = alarmIcon(icon);
              label = label ? String(label) : '';
              if (v.label !== label) {
                  v.label = label;
                  v.labelWidth = undefined;
              }
              v.stamp = Date.now();
              request();
          },
          remove : function(key) {
              if (items.delete(key))
                  request();
          },
          clear : function() {
              items.clear();
              asking = null;
              api.stamps = {};
              request();
          },
          // The client's answer: the pop-up of the vehicle clicked last opens with its text.
          answer : function(key, text) {
              var v = asking === key && items.get(key);
              if (!v)
                  return;
              asking = null;
              L.popup({maxWidth : 320})
                  .setLatLng([ v.lat, v.lng ])
                  .setContent(infoHtml(text))
                  .openOn(map);
          },
          count : function() { return items.size; },
          // The group pictures kept, and how many may be.
          pictures : function() { return rings.size; },
          limitPictures : function(n) {
              ringLimit = Math.max(1, n);
              keepPictures(ringLimit);
          },
          has : function(key) { return items.has(String(key)); },
          // What the next frame shows, in container pixels.
          shown : function() {
              var s = layout(), o = s.origin;
              function at(v) { return {key : v.key, x : v.x - o.x, y : v.y - o.y}; }
              return {
                  alone : s.alone.map(at),
                  raised : s.raised.map(at),
                  groups : s.groups.map(function(g) {
                      return {n : g.n, r : g.r, x : g.x - o.x, y : g.y - o.y};
                  })
              };
          }
      };
      return api;
  })();

  // Pop-up texts of the whole fleet stay with the client: the page asks for the one it shows,
  // and the client answers through setVehicleInfo.
  function ask(key) { report('maptoclient:info;' + encodeURIComponent(key)); }
  window.setVehicleInfo = function(key, text) {
      key = String(key);
      var m = markers[key];
      if (m) {
          m.rovStale = false;
          m.setPopupContent(infoHtml(text));
      }
      fleet.answer(key, text);
  };

  // One call for a tick of the whole-fleet plotting: [key, lon, lat, icon, label] each.
  // A vehicle that has a marker of its own (followed or picked) moves that marker instead; its
  // open pop-up is refreshed, a closed one when it opens.
  window.addpoiLables = function(list) {
      var t0 = performance.now();
      for (var i = 0; i < list.length; i++) {
          var it = list[i], key = String(it[0]), ll = inLatLng(it[1], it[2]);
          var m = markers[key];
          if (m) {
              m.setLatLng(ll);
              if (m.rovIcon !== String(it[3] || '')) {
                  m.setIcon(iconFor(it[3]));
                  m.rovIcon = String(it[3] || '');
              }
              if (m.isPopupOpen())
                  ask(key);
              else
                  m.rovStale = true;
              fleet.stamps[key] = Date.now();
          } else {
              fleet.put(key, ll, it[3], it[4]);
          }
      }
      fleet.putMs += performance.now() - t0;
  };

  // Frame counter of the page, for the client's measurements.
  var probe = {frames : 0, since : 0, running : false};
  function tickProbe()
  {
      if (!probe.running)
          return;
      probe.frames++;
      window.requestAnimationFrame(tickProbe);
  }
  window.rovFpsStart = function() {
      probe.frames = 0;
      probe.since = performance.now();
      probe.running = true;
      window.requestAnimationFrame(tickProbe);
  };
  window.rovFpsRead = function() {
      var s = (performance.now() - probe.since) / 1000;
      return s > 0 ? probe.frames / s : 0;
  };

  // ---- markers -----------------------------------------------------------------------------
  function iconFor(name) {
    name = String(name || 'car0.png').replace(/\.bmp$/i, '.png');
    if (/alarm\.gif$/i.test(name)) return L.icon({ iconUrl: IMG + name, iconSize: [50, 40], iconAnchor: [25, 20], popupAnchor: [0, -16] });
    return L.icon({ iconUrl: IMG + name, iconSize: [24, 24], iconAnchor: [12, 12], popupAnchor: [0, -10] });
  }
  function infoHtml(text) {
    var s = String(text == null ? '' : text);
    if (/^\s*</.test(s)) return s;                       // the client's HTML text
    return esc(s).replace(/;/g, '<br>');                 // the plain text form
  }
  function putMarker(key, latlng, info, icon, label) {
    key = String(key);
    fleet.remove(key);
    if (markers[key]) overlays.removeLayer(markers[key]);
    var m = L.marker(latlng, { icon: iconFor(icon), title: label || '' });
    m.rovKey = key;
    m.rovIcon = String(icon || '');
    m.bindPopup(infoHtml(info), { maxWidth: 320 });
    m.on('mouseover', function () { m.openPopup(); });
    m.on('popupopen', function () { if (m.rovStale) ask(key); });
    if (label) m.bindTooltip(esc(label), { permanent: true, direction: 'right', offset: [12, 0], className: 'rov-label' });
    overlays.addLayer(m);
    markers[key] = m;
    return m;
  }
  // Vehicle or track point; the marker of the same key is replaced.
  window.addpoiLable = function (key, lon, lat, html, icon, label) {
    putMarker(key, inLatLng(lon, lat), html, icon, label);
  };
  // As addpoiLable; centres when asked. The short form (seven arguments) of a track point
  // carries only the replace flag in the seventh place.
  window.addpoiLableisdel = function (key, lon, lat, text, icon, label, centreIt, replace) {
    if (arguments.length === 7) centreIt = false;
    var m = putMarker(key, inLatLng(lon, lat), text, icon, label);
    if (centreIt) view(m.getLatLng(), map.getZoom());
  };
  window.AddOrMoveCarObject = function (plate, lon, lat, lon2, lat2, speed, alarm, place, icon, time, flag) {
    var html = '<div align=left>车牌：' + esc(plate) + '<br>时间：' + esc(time) + '<br>速度：' + (+speed).toFixed(2) +
      '<br>警情：' + esc(alarm) + '<br>位置：' + esc(place) + '</div>';
    putMarker('car:' + plate, inLatLng(lon, lat), html, icon, plate);
  };
  window.addpoi = function (key, lon, lat, oldKey) {
    window.deletelable(oldKey);
    window.deletelable(key);
    var m = L.marker(inLatLng(lon, lat), { icon: iconFor('poi.ico') });
    m.bindTooltip(esc(key), { permanent: true, direction: 'right', offset: [12, 0], className: 'rov-label' });
    overlays.addLayer(m);
    labels[String(key)] = m;
  };
  window.deletelable = function (key) {
    key = String(key == null ? '' : key);
    if (labels[key]) { overlays.removeLayer(labels[key]); delete labels[key]; }
  };

  // ---- lines and fences --------------------------------------------------------------------
  window.addLine = function (lon1, lat1, lon2, lat2) {
    overlays.addLayer(L.polyline([inLatLng(lon1, lat1), inLatLng(lon2, lat2)], { color: '#1565c0', weight: 3, opacity: 0.85 }));
  };
  window.addPLine = function (lons, lats) {
    var pts = linePoints(lons, lats);
    if (pts.length > 1) overlays.addLayer(L.polyline(pts, { color: '#e65100', weight: 3 }));
  };
  // The playback's stops as numbered markers naming their length, and one part of the track in
  // another colour; each call replaces what the one before drew.
  var stopMarks = null, highlight = null;
  function linePoints(lons, lats) {
    var xs = String(lons).split(','), ys = String(lats).split(','), pts = [];
    for (var i = 0; i < Math.min(xs.length, ys.length); i++) {
      if (xs[i] === '' || ys[i] === '' || isNaN(+xs[i]) || isNaN(+ys[i])) continue;
      pts.push(inLatLng(xs[i], ys[i]));
    }
    return pts;
  }
  window.addStopMarks = function (lons, lats, labels) {
    if (stopMarks) overlays.removeLayer(stopMarks);
    stopMarks = L.featureGroup();
    var xs = String(lons).split(','), ys = String(lats).split(','), ls = String(labels).split('\n');
    for (var i = 0; i < Math.min(xs.length, ys.length); i++) {
      if (xs[i] === '' || ys[i] === '' || isNaN(+xs[i]) || isNaN(+ys[i])) continue;
      var m = L.marker(inLatLng(xs[i], ys[i]), {
        icon: L.divIcon({ className: 'rov-stop', html: String(i + 1), iconSize: [20, 20] }),
        title: ls[i] || '', keyboard: false });
      m.bindTooltip(esc(ls[i] || ''), { permanent: true, direction: 'right', offset: [10, 0] });
      stopMarks.addLayer(m);
    }
    overlays.addLayer(stopMarks);
  };
  window.addHighlightLine = function (lons, lats) {
    if (highlight) overlays.removeLayer(highlight);
    highlight = null;
    var pts = linePoints(lons, lats);
    if (pts.length === 0) return;
    highlight = pts.length > 1 ? L.polyline(pts, { color: '#2e7d32', weight: 6, opacity: 0.9 })
                               : L.circleMarker(pts[0], { color: '#2e7d32', radius: 12, weight: 4 });
    overlays.addLayer(highlight);
    map.fitBounds(L.latLngBounds(pts).pad(0.2), { maxZoom: Math.max(map.getZoom(), 15) });
  };
  function numbers(text) { return String(text).split(',').map(function (v) { return +v; }); }
  // Shows a stored fence: points in the layout the client received them in when it was drawn.
  window.addOverlay = function (id, points, type) {
    var parts = String(points || '').split(';').filter(function (p) { return p.trim() !== ''; });
    var style = { color: '#c62828', weight: 2, fillOpacity: 0.12 };
    var layer = null;
    type = +type;
    if (type === 0) {
      var r = parts.length === 1 ? numbers(parts[0]) : numbers(parts[0]).concat(numbers(parts[1] || ''));
      if (r.length >= 4) layer = L.rectangle([inLatLng(r[0], r[1]), inLatLng(r[2], r[3])], style);
    } else if (type === 1) {
      var c = parts.length >= 2 ? [].concat(numbers(parts[1]), [+parts[0]]) : numbers(parts[0] || '');
      if (c.length >= 3) layer = L.circle(inLatLng(c[0], c[1]), Object.assign({ radius: c[2] }, style));
    } else {
      var pts = parts.map(function (p) { var n = numbers(p); return inLatLng(n[0], n[1]); });
      if (pts.length > 1) layer = type === 3 ? L.polyline(pts, { color: '#6a1b9a', weight: 4 }) : L.polygon(pts, style);
    }
    if (!layer) throw new Error('bad fence points');
    if (fences[id]) overlays.removeLayer(fences[id]);
    layer.bindTooltip('' + id, { direction: 'center' });
    fences[id] = layer;
    overlays.addLayer(layer);
  };
  window.clearOverlays = function () {
    overlays.clearLayers();
    fleet.clear();
    markers = {}; labels = {}; fences = {}; stopMarks = null; highlight = null;
  };

  // ---- drawing tools -----------------------------------------------------------------------
  var pending = null;
  function report(url) { window.location.href = url; }
  function rptPoint(latlng) { var p = fromDisplay(cfg.reportFrame || 'gcj', latlng); return fixed(p[0]) + ',' + fixed(p[1]); }
  function startDraw(shape, done) {
    if (!map.pm) throw new Error('drawing plugin missing');
    map.pm.disableDraw();
    pending = done;
    map.pm.enableDraw(shape, { snappable: false, continueDrawing: false, finishOn: null,
                               templineStyle: { color: '#c62828' }, pathOptions: { color: '#c62828', fillOpacity: 0.12 } });
  }
  // Escape gives up the drawing in progress; nothing is reported.
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && pending) { pending = null; map.pm.disableDraw(); }
  });
  map.on('pm:create', function (e) {
    var done = pending;
    pending = null;
    map.pm.disableDraw();
    overlays.addLayer(e.layer);
    if (done) done(e.layer);
  });

  function rectDone(how) {
    return function (layer) {
      var b = layer.getBounds(), sw = b.getSouthWest(), ne = b.getNorthEast();
      if (how === 'units') {
        var a = fromDisplay(cfg.reportFrame || 'gcj', sw), c = fromDisplay(cfg.reportFrame || 'gcj', ne);
        report('totellvane:x1=' + Math.round(a[0] * 1e5) + ',y1=' + Math.round(a[1] * 1e5) +
               ',x2=' + Math.round(c[0] * 1e5) + ',y2=' + Math.round(c[1] * 1e5));
      } else if (how === 'generic') {
        report('totellvane:' + rptPoint(sw) + ',' + rptPoint(ne));
      } else {
        report('maptoclient:0;' + rptPoint(sw) + ';' + rptPoint(ne));
      }
    };
  }
  function circleDone(how) {
    return function (layer) {
      var r = layer.getRadius().toFixed(2), c = rptPoint(layer.getLatLng());
      report(how === 'generic' ? 'totellvane:' + c + ',' + r : 'maptoclient:1;' + r + ';' + c);
    };
  }
  function pathDone(type, how) {
    return function (layer) {
      var ll = layer.getLatLngs();
      if (Array.isArray(ll[0])) ll = ll[0];
      var text = ll.map(function (p) { return rptPoint(p) + ';'; }).join('');
      report(how === 'generic' ? 'totellvane:' + text : 'maptoclient:' + type + ';' + text);
    };
  }
  var generic = cfg.reports === 'generic';
  var how = generic ? 'generic' : 'maptoclient';
  if (cfg.reports !== 'none') {
    window.createRect = window.createrect = function () { startDraw('Rectangle', rectDone(how)); };
    window.drawRectangleTool = window.createRect;
    window.createCircle = window.drawCircleTool = function () { startDraw('Circle', circleDone(how)); };
    window.createPolygon = window.drawPolygonTool = function () { startDraw('Polygon', pathDone(2, how)); };
    window.createLine = window.drawLineTool = function () { startDraw('Line', pathDone(3, how)); };
    // Rectangle selection of the vehicle search.
    window.drawrect = function () { startDraw('Rectangle', rectDone(cfg.kind === 0 ? 'units' : how)); };
    // A picked point. The pin goes once it is reported: a saved marker comes back as a label.
    window.createPoint = function () {
      startDraw('Marker', function (layer) {
        overlays.removeLayer(layer);
        var p = fromDisplay(cfg.pointFrame || cfg.reportFrame || 'gcj', layer.getLatLng());
        report(generic ? 'totellvane:x1=' + fixed(p[0]) + ',y1=' + fixed(p[1]) : 'maptoclient:4;' + fixed(p[0]) + ',' + fixed(p[1]));
      });
      picking = true;
      map.getContainer().focus();
    };
  }
  // Without a mouse: the arrow keys move the map and Enter picks its centre.
  var picking = false;
  map.on('pm:drawend', function () { picking = false; });
  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' || !picking || !map.pm.globalDrawModeEnabled()) return;
    e.preventDefault();
    map.fire('click', { latlng: centre() });
  });

  // Measuring: a line whose length is shown on it; nothing is reported.
  function measure() {
    startDraw('Line', function (layer) {
      var ll = layer.getLatLngs(), d = 0;
      for (var i = 1; i < ll.length; i++) d += L.CRS.Earth.distance(ll[i - 1], ll[i]);
      layer.rovDistance = d;
      layer.bindTooltip(d >= 1000 ? '总长：' + (d / 1000).toFixed(2) + ' 公里' : '总长：' + d.toFixed(0) + ' 米',
                        { permanent: true, direction: 'right', className: 'rov-label' }).openTooltip(ll[ll.length - 1]);
      window.rovmap.lastMeasure = d;
    });
  }
  window.ceju = measure;
  window.Ruler = measure;

  // For the operator's console and the client's tests.
  window.rovmap = {
      map : map,
      markers : function() { return markers; },
      fleet : fleet,
      labels : function() { return labels; },
      fences : function() { return fences; },
      stopMarks : function() { return stopMarks; },
      highlight : function() { return highlight; },
      overlays : overlays,
      cfg : cfg,
      conv : conv,
      displayFrame : display,
      lastMeasure : null,
      addTiles : addTiles
  };
})();

// The map page: Leaflet with clustered pins and GPS-log tracks.
//
// The host calls the global functions below; the page tells the host what
// happened by moving its frame to "<event>:<arguments>" (paths percent-encoded).
// Events wait in a queue and leave one at a time: the host answers each with
// mapEventDelivered(), so every event of one script turn arrives, in order.
// Text from the host goes into the page as text, never as markup.
(function () {
  "use strict";

  var PIN_WIDTH = 20, PIN_HEIGHT = 30, PICTURE_SIDE = 60;
  var settings = {};
  try { settings = JSON.parse(document.getElementById("map-settings").textContent) || {}; } catch (e) { settings = {}; }

  var map = null, tileLayer = null, attribution = null;
  var markerMode = "Property", maxZoom = 15, clustered = false, nls = {};
  var pins = {};          // path -> { marker, info }
  var plainLayer = null, clusterLayer = null;
  var tracks = {};        // file id -> { line, shown }
  var selectedTrack = null;
  var currentPath = null; // the pin whose balloon is open
  var initialized = false;
  var searchSerial = 0;

  // ---- events ----
  var queue = [], inFlight = false, flightTimer = null;
  function pump() {
    if (inFlight || !queue.length) return;
    inFlight = true;
    var url = queue.shift();
    // A host that never answers does not stop the queue for good.
    flightTimer = setTimeout(function () { inFlight = false; flightTimer = null; pump(); }, 2000);
    window.location.href = url;
  }
  function notify(url) { queue.push(url); pump(); }
  window.mapEventDelivered = function () {
    if (flightTimer) { clearTimeout(flightTimer); flightTimer = null; }
    inFlight = false;
    setTimeout(pump, 0);
  };
  function enc(path) { return encodeURIComponent(String(path)).replace(/,/g, "%2C"); }
  function num(n) { return String(n); }

  function parseArg(text) {
    if (text === "" || text === null || text === undefined) return null;
    if (typeof text !== "string") return text;
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  // ---- layers ----
  function markerLayer() { return clustered ? clusterLayer : plainLayer; }

  function setText(el, text) { el.textContent = text === undefined || text === null ? "" : String(text); return el; }

  function balloonFor(path, info, marker) {
    var box = document.createElement("div");
    box.className = "map-balloon";
    if (info.image_path) {
      var img = document.createElement("img");
      img.src = info.image_path;
      img.alt = "";
      // Laid out again once the picture's size is known, so the balloon fits the map.
      img.addEventListener("load", function () { if (marker.isPopupOpen()) marker.getPopup().update(); });
      img.addEventListener("click", function () { notify("showpreviewdlg:" + enc(path)); });
      box.appendChild(img);
    }
    var name = document.createElement("div");
    name.className = "map-name";
    setText(name, String(path).split("/").pop());
    box.appendChild(name);
    if (info.shooting_datetime) {
      var d = document.createElement("div");
      d.className = "map-line";
      var label = nls["Baloon.ShootingDate"] && nls["Baloon.ShootingDate"].descStr;
      setText(d, (label ? label + ": " : "") + info.shooting_datetime);
      box.appendChild(d);
    }
    if (typeof info.altitude === "number" && isFinite(info.altitude)) {
      var a = document.createElement("div");
      a.className = "map-line";
      var alt = nls["Baloon.Altitude"] || {};
      setText(a, (alt.descStr ? alt.descStr + ": " : "") + Math.round(info.altitude) + " " + (alt.unitMeterStr || "m"));
      box.appendChild(a);
    }
    return box;
  }

  function iconFor(info) {
    if (info.pin_path) {
      return L.icon({ iconUrl: info.pin_path, iconSize: [PICTURE_SIDE, PICTURE_SIDE + PIN_HEIGHT],
                      iconAnchor: [PICTURE_SIDE / 2, PICTURE_SIDE + PIN_HEIGHT], popupAnchor: [0, -(PICTURE_SIDE + PIN_HEIGHT)] });
    }
    return L.icon({ iconUrl: "pin.png", iconSize: [PIN_WIDTH, PIN_HEIGHT], iconAnchor: [PIN_WIDTH / 2, PIN_HEIGHT],
                    popupAnchor: [0, -PIN_HEIGHT] });
  }

  function placeOf(info) {
    if (typeof info.point_x === "number" && typeof info.point_y === "number")
      return { latlng: map.containerPointToLatLng([info.point_x, info.point_y]), dropped: true };
    if (typeof info.latitude === "number" && typeof info.longitude === "number")
      return { latlng: L.latLng(info.latitude, info.longitude), dropped: false };
    return null;
  }

  function reportPosition(path, marker) {
    var p = marker.getLatLng();
    notify("markerpositionchanged:" + enc(path) + "," + num(p.lat) + "," + num(p.lng));
  }

  function makeMarker(info) {
    var path = info.original_path;
    if (typeof path !== "string") return;
    var place = placeOf(info);
    if (!place) return;
    removeMarker(path, false);
    var marker = L.marker(place.latlng, { icon: iconFor(info), draggable: markerMode === "MapFunc", keyboard: false });
    marker.bindPopup(function () { return balloonFor(path, info, marker); }, { autoPan: true });
    marker.on("popupopen", function () { currentPath = path; notify("openballoon:"); });
    marker.on("popupclose", function () { if (currentPath === path) currentPath = null; notify("closeballoon:"); });
    marker.on("dragend", function () { reportPosition(path, marker); });
    marker.on("contextmenu", function (e) {
      var p = e.containerPoint || map.latLngToContainerPoint(marker.getLatLng());
      notify("markerrightclicked:" + enc(path) + "," + Math.round(p.x) + "," + Math.round(p.y));
    });
    pins[path] = { marker: marker, info: info };
    markerLayer().addLayer(marker);
    if (place.dropped) reportPosition(path, marker);
  }

  function removeMarker(path, report) {
    var pin = pins[path];
    if (!pin) return false;
    markerLayer().removeLayer(pin.marker);
    delete pins[path];
    if (currentPath === path) currentPath = null;
    if (report) notify("markerremoved:" + enc(path));
    return true;
  }

  function photosOf(text) {
    var list = parseArg(text);
    return list && Array.isArray(list.photos) ? list.photos : [];
  }

  function fitToPins() {
    var latlngs = [];
    for (var k in pins) if (Object.prototype.hasOwnProperty.call(pins, k)) latlngs.push(pins[k].marker.getLatLng());
    if (latlngs.length === 1) map.setView(latlngs[0], Math.min(maxZoom, 13));
    else if (latlngs.length > 1) map.fitBounds(L.latLngBounds(latlngs), { padding: [30, 30], maxZoom: maxZoom });
  }

  // ---- page functions ----
  window.loadMapsApi = function (param) {
    var template = typeof settings.tileURLTemplate === "string" ? settings.tileURLTemplate : "";
    if (template) {
      // The parameter rides on every tile request; braces would be read as placeholders.
      var extra = String(param || "").replace(/^&+/, "").replace(/[^A-Za-z0-9._~=&%+-]/g, function (c) {
        return encodeURIComponent(c);
      });
      var url = template + (extra ? (template.indexOf("?") >= 0 ? "&" : "?") + extra : "");
      if (tileLayer) map.removeLayer(tileLayer);
      tileLayer = L.tileLayer(url, { maxZoom: 21, maxNativeZoom: 19 });
      tileLayer.on("load", function () { notify("tilesloaded:"); });
      tileLayer.addTo(map);
    }
    if (!initialized) {
      initialized = true;
      notify("initialized:");
    }
  };

  window.initNlsData = function (text) { nls = parseArg(text) || {}; };

  window.insertMarkers = function (text) {
    for (var k in pins) if (Object.prototype.hasOwnProperty.call(pins, k)) removeMarker(k, false);
    var photos = photosOf(text);
    for (var i = 0; i < photos.length; ++i) makeMarker(photos[i]);
    fitToPins();
  };
  window.addMarkers = function (text) {
    var photos = photosOf(text);
    for (var i = 0; i < photos.length; ++i) makeMarker(photos[i]);
  };
  window.removeMarkers = function (text) {
    var photos = photosOf(text);
    for (var i = 0; i < photos.length; ++i)
      if (photos[i] && typeof photos[i].original_path === "string") removeMarker(photos[i].original_path, false);
  };
  window.removeCurrentMarker = function () { if (currentPath !== null) removeMarker(currentPath, true); };
  window.removeMarkerWithPath = function (path) { removeMarker(String(path), true); };

  window.searchLocation = function (text) {
    searchSerial += 1;
    if (window.host && window.host.postMessage) window.host.postMessage("searchLocation", { text: String(text), serial: searchSerial });
  };
  window.searchLocationAnswered = function (answer) {
    if (!answer || answer.serial !== searchSerial) return;
    var place = answer.place;
    if (place && typeof place.latitude === "number" && typeof place.longitude === "number") {
      if (place.south !== undefined && place.north !== undefined && place.west !== undefined && place.east !== undefined)
        map.fitBounds([[place.south, place.west], [place.north, place.east]], { maxZoom: maxZoom });
      else
        map.setView([place.latitude, place.longitude], Math.min(maxZoom, 12));
    } else {
      notify("geocodingfailed:");
    }
  };

  window.changeZoomLevel = function (z) { map.setZoom(Math.max(0, Math.min(maxZoom, Number(z) || 0))); };
  window.setMaxZoomLevel = function (z) {
    maxZoom = Number(z) || 0;
    map.setMaxZoom(maxZoom);
    if (map.getZoom() > maxZoom) map.setZoom(maxZoom);
  };
  window.getZoomLevel = function () { notify("zoom:" + map.getZoom()); };

  function regroup(on) {
    if (on === clustered) return;
    var from = markerLayer();
    clustered = on;
    var to = markerLayer();
    var all = [];
    for (var k in pins) if (Object.prototype.hasOwnProperty.call(pins, k)) all.push(pins[k].marker);
    from.clearLayers();
    if (to.addLayers) to.addLayers(all); else for (var i = 0; i < all.length; ++i) to.addLayer(all[i]);
  }
  window.summarize = function () { regroup(true); };
  window.unsummarize = function () { regroup(false); };

  window.setMarkerModeBeforeMakeMarkers = function (mode) {
    markerMode = mode === "MapFunc" ? "MapFunc" : "Property";
    for (var k in pins) {
      if (!Object.prototype.hasOwnProperty.call(pins, k)) continue;
      var m = pins[k].marker;
      if (m.dragging) { if (markerMode === "MapFunc") m.dragging.enable(); else m.dragging.disable(); }
    }
  };

  window.thumbnailClicked = function (path) {
    var pin = pins[String(path)];
    if (!pin) return;
    var open = function () { pin.marker.openPopup(); };
    if (clustered) clusterLayer.zoomToShowLayer(pin.marker, open);
    else { map.panTo(pin.marker.getLatLng()); open(); }
  };

  // ---- tracks ----
  function trackStyle(id) {
    return id === selectedTrack ? { color: "#e8501a", weight: 5, opacity: 0.95 } : { color: "#1a62e8", weight: 4, opacity: 0.8 };
  }
  function removeTrack(id) {
    var t = tracks[id];
    if (!t) return;
    map.removeLayer(t.line);
    delete tracks[id];
    if (selectedTrack === id) selectedTrack = null;
  }
  window.addTrack = function (text) {
    var list = parseArg(text);
    var positions = list && Array.isArray(list.positions) ? list.positions : [];
    if (!positions.length) {
      for (var k in tracks) if (Object.prototype.hasOwnProperty.call(tracks, k)) removeTrack(k);
      return;
    }
    positions.forEach(function (track) {
      if (!track || typeof track.fileId !== "number") return;
      var id = String(track.fileId);
      removeTrack(id);
      var latlngs = [];
      (Array.isArray(track.logs) ? track.logs : []).forEach(function (p) {
        if (p && typeof p.latitude === "number" && typeof p.longitude === "number") latlngs.push([p.latitude, p.longitude]);
      });
      var line = L.polyline(latlngs, trackStyle(id));
      line.on("click", function () { notify("trackselected:" + id); });
      line.on("contextmenu", function (e) {
        var p = e.containerPoint;
        notify("trackrightclicked:" + Math.round(p.x) + "," + Math.round(p.y) + "," + id);
      });
      line.addTo(map);
      tracks[id] = { line: line, shown: true };
    });
  };
  window.fitToTrack = function (id) {
    var t = tracks[String(id)];
    if (t && t.line.getLatLngs().length) map.fitBounds(t.line.getBounds(), { padding: [30, 30], maxZoom: maxZoom });
  };
  window.selectTrack = function (id) {
    var previous = selectedTrack;
    selectedTrack = String(id);
    if (previous && tracks[previous]) tracks[previous].line.setStyle(trackStyle(previous));
    if (tracks[selectedTrack]) tracks[selectedTrack].line.setStyle(trackStyle(selectedTrack));
  };
  window.deleteTrack = function (id) { removeTrack(String(id)); };
  window.showTrack = function (text) {
    var arg = parseArg(text);
    if (!arg || typeof arg.id !== "number") return;
    var t = tracks[String(arg.id)];
    if (!t) return;
    if (arg.show && !t.shown) { t.line.addTo(map); t.shown = true; }
    else if (!arg.show && t.shown) { map.removeLayer(t.line); t.shown = false; }
  };

  // What the page shows, for the host's checks.
  window.mapState = function () {
    var markerCount = 0, draggable = 0;
    for (var k in pins) if (Object.prototype.hasOwnProperty.call(pins, k)) {
      markerCount += 1;
      if (pins[k].marker.dragging && pins[k].marker.dragging.enabled()) draggable += 1;
    }
    var trackCount = 0, shownTracks = 0, points = 0;
    for (var t in tracks) if (Object.prototype.hasOwnProperty.call(tracks, t)) {
      trackCount += 1;
      if (tracks[t].shown) shownTracks += 1;
      points += tracks[t].line.getLatLngs().length;
    }
    var c = map.getCenter();
    return { markers: markerCount, draggable: draggable, tracks: trackCount, shownTracks: shownTracks, trackPoints: points,
             selectedTrack: selectedTrack, maxZoom: maxZoom, zoom: map.getZoom(), markerMode: markerMode,
             clustered: clustered, balloonOpen: currentPath, center: [c.lat, c.lng], tiles: tileLayer ? tileLayer._url : null,
             nls: nls };
  };
  // The pin of a path and the track of a log file id, for the host's checks.
  window.mapMarker = function (path) { var p = pins[String(path)]; return p ? p.marker : null; };
  window.mapTrack = function (id) { var t = tracks[String(id)]; return t ? t.line : null; };

  function start() {
    map = L.map("map", { zoomControl: false, attributionControl: true, worldCopyJump: true, minZoom: 0, maxZoom: maxZoom });
    map.attributionControl.setPrefix(false);
    if (settings.attribution) {
      // Leaflet takes attributions as markup: the text is escaped first.
      var div = document.createElement("div");
      div.textContent = String(settings.attribution);
      map.attributionControl.addAttribution(div.innerHTML);
    }
    plainLayer = L.layerGroup().addTo(map);
    clusterLayer = L.markerClusterGroup({ showCoverageOnHover: false, maxClusterRadius: 50 }).addTo(map);
    map.setView([20, 0], 1);
    map.on("zoomend", function () { notify("zoom:" + map.getZoom()); });
    notify("ajaxapiloaded:");
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();

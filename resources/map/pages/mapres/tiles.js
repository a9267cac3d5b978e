// Online tile sources of the map pages, by the frame the tiles are drawn in. The pages show the
// offline basemap first and add these tiles after loading; unreachable servers only leave the
// basemap visible. Set enabled to false to stay offline. No access key belongs in this file.
window.ROVMAP_TILES = {
  enabled: true,
  // AMap-style tiles in the offset frame (GCJ-02).
  gcj: { url: 'https://webrd0{s}.is.autonavi.com/appmaptile?lang=zh_cn&size=1&scale=1&style=8&x={x}&y={y}&z={z}',
         subdomains: '1234', maxZoom: 18, attribution: '&copy; 高德地图' },
  // Baidu-style tiles (BD-09, Baidu's Mercator through proj4leaflet).
  bd: { url: 'https://maponline{s}.bdimg.com/tile/?qt=vtile&x={x}&y={y}&z={z}&styles=pl&scaler=1&udt=20231102',
        subdomains: '0123', maxZoom: 18, attribution: '&copy; 百度地图' },
  // OpenStreetMap in WGS-84.
  wgs: { url: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png', subdomains: 'abc', maxZoom: 19,
         attribution: '&copy; OpenStreetMap 贡献者' }
};
